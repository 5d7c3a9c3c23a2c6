/*
 * Calls each plug-in library's registerClasses, compiling in only those whose OMVI_HOST_PLUGIN_
 * macro is defined.
 */
#include "app/HostPlugins.h"

#if defined(OMVI_HOST_PLUGIN_INVOCATION)
#include "plugins/invocation/Register.h"
#endif
#if defined(OMVI_HOST_PLUGIN_FILE)
#include "plugins/file/Register.h"
#endif
#if defined(OMVI_HOST_PLUGIN_STORAGE)
#include "plugins/storage/Register.h"
#endif
#if defined(OMVI_HOST_PLUGIN_CACHE)
#include "plugins/cache/Register.h"
#endif
#if defined(OMVI_HOST_PLUGIN_LOG)
#include "plugins/log/Register.h"
#endif
#if defined(OMVI_HOST_PLUGIN_ZIP)
#include "plugins/zip/Register.h"
#endif
#if defined(OMVI_HOST_PLUGIN_NET)
#include "plugins/net/Register.h"
#endif
#if defined(OMVI_HOST_PLUGIN_DEVICE)
#include "plugins/device/Register.h"
#endif

// The plug-ins register in the fixed order below. With no macro defined, the function does
// nothing.
void registerHostPlugins() {
#if defined(OMVI_HOST_PLUGIN_INVOCATION)
  plugins::invocation::registerClasses();
#endif
#if defined(OMVI_HOST_PLUGIN_FILE)
  plugins::file::registerClasses();
#endif
#if defined(OMVI_HOST_PLUGIN_STORAGE)
  plugins::storage::registerClasses();
#endif
#if defined(OMVI_HOST_PLUGIN_CACHE)
  plugins::cache::registerClasses();
#endif
#if defined(OMVI_HOST_PLUGIN_LOG)
  plugins::log::registerClasses();
#endif
#if defined(OMVI_HOST_PLUGIN_ZIP)
  plugins::zip::registerClasses();
#endif
#if defined(OMVI_HOST_PLUGIN_NET)
  plugins::net::registerClasses();
#endif
#if defined(OMVI_HOST_PLUGIN_DEVICE)
  plugins::device::registerClasses();
#endif
}
