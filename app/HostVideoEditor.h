#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/Result.h"

namespace objc {
class Dictionary;
}
namespace omvi::bridge {
class PageBridge;
}

// hostapp's caller of the video editor, which nothing in the app opens: a script line
//   {"videoEditor": {"callback": CBID, "src": PATH | FILE_URL | {"answer": CBID2}, "dst": PATH,
//    "operationType": N?, "defaultOperationType": N?, "attrs": {...}?, "minClippingDuration": S?}}
// sets the video ({"answer": CBID2}: the first of "files" in the answer printed for CBID2, a
// page's pick), presents the editor in a navigation controller over the key window's root and
// answers CBID once: status 1 {"file", "duration", "width", "height", "preview": [W, H],
// "poster": [W, H]} with the edit copied to "dst", {"edit": null} for a finish without edits,
// status 2 {"code": -2, "message": "cancelled"} for a cancel, then dismisses it. Paths pass the
// sandbox's rules ("dst" must be writable); a missing or refused one answers status 2 {"code":
// -1} at once. Attribute values: numbers and booleans become numbers, lists of texts lists of
// file URLs (each a path or file URL), anything else is boxed as given. Main thread.
class HostVideoEditor {
 public:
  struct Request {
    std::string callbackId;
    std::string srcPath;
    std::string dstPath;
    std::optional<unsigned long> operationType;
    std::optional<unsigned long> defaultOperationType;
    std::optional<double> minClippingDuration;
    std::shared_ptr<objc::Dictionary> attrs;
  };

  // The request with its paths mapped and checked; nothing, with the reason, when one is missing
  // or refused.
  static std::optional<Request> resolve(const Json& request, const omvi::bridge::PageBridge& bridge,
                                        std::string& refusal);
  // Plays a "videoEditor" line (every checked line plays; refusals are answers).
  static ns::Result<void> play(const Json& request, omvi::bridge::PageBridge& bridge);
};
