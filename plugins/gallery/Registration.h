#pragma once

namespace plugins::gallery {

void registerClasses();

}  // namespace plugins::gallery
