#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/RootedFiles.h"

namespace objc {
class Dictionary;
}
namespace omvi::bridge {
class PageBridge;
}

namespace omvi::host {

// hostapp's caller of the video editor, which nothing in the app opens: a script's "videoEditor"
// line (its keys, attributes and answers: docs/reference.md, "Video editor") sets the video,
// presents the editor in a navigation controller over the key window's root and answers the
// line's callback once, then dismisses the editor. Paths pass the sandbox's rules; a missing or
// refused one answers at once. Attribute values: numbers and booleans become numbers, lists of
// texts lists of file URLs (each a path or file URL), anything else is boxed as given. Main
// thread.
class HostVideoEditor {
 public:
  struct Request {
    std::string callbackId;
    // The source and every file an attribute names are held open from the line on (srcPath is
    // the source's descriptor path); the target is a place found from its root, written when
    // the edit ends. Nothing renamed meanwhile can lead either outside.
    std::string srcPath;
    std::shared_ptr<const ns::RootedPlace> dst;
    std::vector<std::shared_ptr<const ns::FileDescriptor>> held;
    std::optional<unsigned long> operationType;
    std::optional<unsigned long> defaultOperationType;
    std::optional<double> minClippingDuration;
    std::shared_ptr<objc::Dictionary> attrs;
  };

  // The request with its paths mapped and checked; nothing, with the reason, when one is missing
  // or refused.
  static std::optional<Request> resolve(const Json& request, const omvi::bridge::PageBridge& bridge,
                                        std::string& refusal);
  // Plays a "videoEditor" line (every checked line plays; refusals are answers); fails the line
  // for an attribute name the editor does not know.
  static ns::Result<void> play(const Json& request, omvi::bridge::PageBridge& bridge);
};

}  // namespace omvi::host
