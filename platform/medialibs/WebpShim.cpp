// libwebp's decoder and demuxer as trampolines into the libraries, opened on the first WebP image.
// The header would declare the functions with default visibility, which the hidden trampolines
// may not redeclare.
#define WEBP_EXTERN extern
#include <webp/decode.h>
#include <webp/demux.h>

#include <string>

#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/Trampoline.h"

// X(return type, name, (parameters), (arguments), result when libwebp cannot be loaded). The
// header's inline helpers (WebPGetFeatures, WebPDemux …) call the *Internal functions.
#define OMVI_WEBP_FUNCTIONS(X)                                                                   \
  X(VP8StatusCode, WebPGetFeaturesInternal,                                                      \
    (const uint8_t* data, size_t size, WebPBitstreamFeatures* features, int version),            \
    (data, size, features, version), VP8_STATUS_UNSUPPORTED_FEATURE)                             \
  X(int, WebPInitDecoderConfigInternal, (WebPDecoderConfig * config, int version),               \
    (config, version), 0)                                                                        \
  X(VP8StatusCode, WebPDecode, (const uint8_t* data, size_t size, WebPDecoderConfig* config),    \
    (data, size, config), VP8_STATUS_UNSUPPORTED_FEATURE)                                        \
  X(void, WebPFreeDecBuffer, (WebPDecBuffer * buffer), (buffer), )                               \
  X(WebPDemuxer*, WebPDemuxInternal,                                                             \
    (const WebPData* data, int partial, WebPDemuxState* state, int version),                     \
    (data, partial, state, version), nullptr)                                                    \
  X(void, WebPDemuxDelete, (WebPDemuxer * demux), (demux), )                                     \
  X(uint32_t, WebPDemuxGetI, (const WebPDemuxer* demux, WebPFormatFeature feature),              \
    (demux, feature), 0)                                                                         \
  X(int, WebPDemuxGetFrame, (const WebPDemuxer* demux, int frame, WebPIterator* iter),           \
    (demux, frame, iter), 0)                                                                     \
  X(int, WebPDemuxNextFrame, (WebPIterator * iter), (iter), 0)                                   \
  X(void, WebPDemuxReleaseIterator, (WebPIterator * iter), (iter), )                             \
  X(int, WebPDemuxGetChunk,                                                                      \
    (const WebPDemuxer* demux, const char fourcc[4], int number, WebPChunkIterator* iter),       \
    (demux, fourcc, number, iter), 0)                                                            \
  X(void, WebPDemuxReleaseChunkIterator, (WebPChunkIterator * iter), (iter), )                   \
  X(int, WebPAnimDecoderOptionsInitInternal, (WebPAnimDecoderOptions * options, int version),    \
    (options, version), 0)                                                                       \
  X(WebPAnimDecoder*, WebPAnimDecoderNewInternal,                                                \
    (const WebPData* data, const WebPAnimDecoderOptions* options, int version),                  \
    (data, options, version), nullptr)                                                           \
  X(int, WebPAnimDecoderGetInfo, (const WebPAnimDecoder* decoder, WebPAnimInfo* info),           \
    (decoder, info), 0)                                                                          \
  X(int, WebPAnimDecoderGetNext, (WebPAnimDecoder * decoder, uint8_t * *buffer, int* timestamp), \
    (decoder, buffer, timestamp), 0)                                                             \
  X(int, WebPAnimDecoderHasMoreFrames, (const WebPAnimDecoder* decoder), (decoder), 0)           \
  X(void, WebPAnimDecoderDelete, (WebPAnimDecoder * decoder), (decoder), )

namespace {

// One enumerator per listed function, in list order, so k_<name> is that function's slot in the
// table and kFunctionCount is the table's size; each trampoline indexes the table with its own
// enumerator.
enum FunctionIndex { OMVI_WEBP_FUNCTIONS(OMVI_MEDIALIBS_INDEX) kFunctionCount };
// The dlsym names in the same order as the enumerators, so kFunctionNames[k_X] is the name whose
// address is meant for slots[k_X].
constexpr const char* kFunctionNames[] = {OMVI_WEBP_FUNCTIONS(OMVI_MEDIALIBS_NAME)};

void* const* loadedFunctions() {
  // The lambda runs once, on the first call from any trampoline, since a function-local static is
  // initialised once and concurrent first callers wait for it. Its outcome, the table or nullptr,
  // is kept for the rest of the process, so a failed load is not tried again.
  static void* const* const loaded = []() -> void* const* {
    // Static so the table outlives the lambda that fills it and the pointer handed back stays
    // valid.
    static void* slots[kFunctionCount];
    // The headers name no soname; those of libwebp 1.x.
    const std::string sonames[] = {"libwebp.so.7", "libwebpdemux.so.2"};
    // Both the decoder's and the demuxer's sonames are handed over together with the names to look
    // up. The filled table is used only when openLibraries reports success; otherwise every
    // trampoline sees nullptr and returns its listed result, for example
    // VP8_STATUS_UNSUPPORTED_FEATURE from WebPDecode or nullptr from WebPDemuxInternal.
    return medialibs::openLibraries("libwebp", sonames, kFunctionNames, slots) ? slots : nullptr;
  }();
  return loaded;
}

}  // namespace

// Expands to one hidden extern "C" definition per listed function, with the header's signature, so
// the header's inline helpers land here. The void ones, such as WebPFreeDecBuffer, do nothing when
// libwebp cannot be loaded.
OMVI_WEBP_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)
