#pragma once

namespace ci {

// Which drawing technologies the filter engine offers, switchable for tests. All are there by
// default, as on the device; a process reset brings that back.
struct Renderers {
  bool eagl = true;       // contexts on an OpenGL ES context
  bool cgContext = true;  // contexts on a drawing context
  bool metal = true;      // contexts on a Metal device, and the system default device
};

Renderers availableRenderers();
void setAvailableRenderers(Renderers renderers);

}  // namespace ci
