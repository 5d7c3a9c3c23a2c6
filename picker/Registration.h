#pragma once

namespace picker {

void registerClasses();

}  // namespace picker
