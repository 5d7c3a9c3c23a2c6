#pragma once

namespace plugins::push {

// Registers the push plug-ins and the push servers with the object registry.
void registerClasses();

}  // namespace plugins::push
