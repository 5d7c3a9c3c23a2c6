// FFmpeg's functions as trampolines into the libraries, opened on the first call.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/medialibs/FFmpegFunctions.h"
#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/Trampoline.h"

namespace {

// Both tables are expanded from the same list in the same order, so a function's enumerator is
// also its name's position in kFunctionNames. kFunctionCount, which follows the last enumerator,
// is the length of the list.
enum FunctionIndex { OMVI_FFMPEG_FUNCTIONS(OMVI_MEDIALIBS_INDEX) kFunctionCount };
constexpr const char* kFunctionNames[] = {OMVI_FFMPEG_FUNCTIONS(OMVI_MEDIALIBS_NAME)};

// For example, soname("avutil", N) gives "libavutil.so.N"; each major passed in comes from the
// FFmpeg headers this file is compiled against.
std::string soname(const char* library, int major) {
  return std::string("lib") + library + ".so." + std::to_string(major);
}

void* const* loadedFunctions() {
  // The lambda sets this static once, on the first call. A failed open stores nullptr for good, so
  // later calls do not retry and every trampoline keeps taking its fallback.
  static void* const* const loaded = []() -> void* const* {
    static void* slots[kFunctionCount];
    const std::string sonames[] = {soname("avutil", LIBAVUTIL_VERSION_MAJOR),
                                   soname("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
                                   soname("swscale", LIBSWSCALE_VERSION_MAJOR),
                                   soname("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                   soname("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                   soname("avfilter", LIBAVFILTER_VERSION_MAJOR)};
    return medialibs::openLibraries("FFmpeg", sonames, kFunctionNames, slots) ? slots : nullptr;
  }();
  return loaded;
}

// av_strerror's text when FFmpeg is missing, so a caller never prints an unwritten buffer.
int notLoadedMessage(char* buffer, std::size_t size) {
  // A zero size skips the write entirely.
  if (size > 0) std::snprintf(buffer, size, "FFmpeg is not available");
  // The return value matches the AVERROR(ENOSYS) that the other fallbacks report, so the failure
  // looks the same to a caller.
  return AVERROR(ENOSYS);
}

}  // namespace

// This must come after notLoadedMessage, loadedFunctions and kFunctionNames, because the expanded
// trampolines and av_strerror's fallback refer to them.
OMVI_FFMPEG_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)
