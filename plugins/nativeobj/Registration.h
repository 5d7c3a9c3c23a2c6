#pragma once

namespace plugins::nativeobj {

void registerClasses();

}  // namespace plugins::nativeobj
