#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/OnceFunction.h"
#include "runtime/core/PGObject.h"

namespace mp {
struct NowPlayingInfo;
}

class PGAudio;

// What the lock screen shows of a player's source: title, album ("epname"), artist ("singer")
// and a cover image from a web URL or a page path. Made on the main thread; the cover loads on
// a background queue and the fields are handed over on the main queue.
class PGPlayerItemInfo : public PGObject {
 public:
  // Copies each of the four keys of `options` that is present.
  static std::shared_ptr<PGPlayerItemInfo> initWithInfo(const Json& options,
                                                        const std::shared_ptr<PGAudio>& delegate);
  void parseInfo(const Json& options);

  const std::optional<std::string>& title() const { return title_; }
  const std::optional<std::string>& epname() const { return epname_; }
  const std::optional<std::string>& singer() const { return singer_; }
  const std::optional<std::string>& coverImgUrl() const { return coverImgUrl_; }
  std::shared_ptr<PGAudio> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<PGAudio>& delegate) { delegate_ = delegate; }

  // Builds the title, album, artist and artwork fields and hands them to `block` once: at once
  // without a cover or with a page path, else on the main queue after the cover loaded (with or
  // without artwork).
  void getNowPlayingInfo(ns::OnceFunction<void(mp::NowPlayingInfo)> block);

 private:
  std::optional<std::string> title_;
  std::optional<std::string> epname_;
  std::optional<std::string> singer_;
  std::optional<std::string> coverImgUrl_;
  std::weak_ptr<PGAudio> delegate_;
};
