#pragma once

namespace plugins::camera {

void registerClasses();

}  // namespace plugins::camera
