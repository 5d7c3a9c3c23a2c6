#pragma once

namespace editor_video {

// Registers the video editor's classes by name. Safe to call more than once.
void registerClasses();

}  // namespace editor_video
