/*
 * Keeps the lock-screen fields of one source and builds now-playing info from them.
 * getNowPlayingInfo fills title, album and artist, then adds the cover: a URL starting with "http"
 * is fetched through the core image loader and CoverLoad hands the fields on later on the main
 * queue, while a page path is resolved in the sandbox and decoded before the block runs. Artwork
 * is set only when the cover could be decoded.
 */
#include "plugins/audio/PGPlayerItemInfo.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>
#include <variant>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/graphics/UIImage.h"
#include "platform/mediaplayer/MediaItemArtwork.h"
#include "platform/mediaplayer/NowPlayingInfoCenter.h"
#include "plugins/audio/PGAudio.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/kit/H5CoreImageLoaderDelegate.h"
#include "runtime/kit/SLXImageLoader.h"
#include "runtime/kit/URL.h"

namespace {

// Hands the fields over once the cover's bytes arrived, with the artwork when they are an image.
class CoverLoad : public H5CoreImageLoaderDelegate {
 public:
  CoverLoad(mp::NowPlayingInfo info, ns::OnceFunction<void(mp::NowPlayingInfo)> block)
      : info_(std::move(info)), block_(std::move(block)) {}

  // Takes the result as raw bytes, decoded here, or as an image already decoded; bytes that are no
  // image leave the artwork unset.
  void imageLoaded(const omvi::kit::LoadedImage& image, const Json&) override {
    std::shared_ptr<ui::Image> decoded;
    if (auto* data = std::get_if<ns::Data>(&image)) {
      decoded = ui::Image::imageWithData(*data);
    } else if (auto* loaded = std::get_if<std::shared_ptr<ui::Image>>(&image)) {
      decoded = *loaded;
    }
    if (decoded) info_.artwork = std::make_shared<mp::MediaItemArtwork>(decoded);
    handOver();
  }
  void imageloadError(const ns::Error&, const Json&) override { handOver(); }

  // The loader holds its delegate weakly: the load keeps itself until it has handed over.
  void keepUntilLoaded(std::shared_ptr<CoverLoad> self) { self_ = std::move(self); }

 private:
  void handOver() {
    dispatch::MainQueue::shared()->async(
        [info = std::move(info_), block = std::move(block_), self = std::move(self_)]() mutable {
          std::move(block)(info);
        });
  }

  std::shared_ptr<CoverLoad> self_;
  mp::NowPlayingInfo info_;
  ns::OnceFunction<void(mp::NowPlayingInfo)> block_;
};

}  // namespace

std::shared_ptr<PGPlayerItemInfo> PGPlayerItemInfo::initWithInfo(
    const Json& options, const std::shared_ptr<PGAudio>& delegate) {
  auto info = std::make_shared<PGPlayerItemInfo>();
  info->delegate_ = delegate;
  info->parseInfo(options);
  return info;
}

void PGPlayerItemInfo::parseInfo(const Json& options) {
  // A key for which the helper returns nothing leaves the earlier value, so a second call updates
  // only the keys it gives.
  if (!options.is_object()) return;
  if (auto v = PGPluginParamHelper::getStringValueInDict(options, "title")) title_ = v;
  if (auto v = PGPluginParamHelper::getStringValueInDict(options, "epname")) epname_ = v;
  if (auto v = PGPluginParamHelper::getStringValueInDict(options, "singer")) singer_ = v;
  if (auto v = PGPluginParamHelper::getStringValueInDict(options, "coverImgUrl")) coverImgUrl_ = v;
}

void PGPlayerItemInfo::getNowPlayingInfo(ns::OnceFunction<void(mp::NowPlayingInfo)> block) {
  mp::NowPlayingInfo info;
  if (title_) info.values[mp::kMPMediaItemPropertyTitle] = *title_;
  if (epname_) info.values[mp::kMPMediaItemPropertyAlbumTitle] = *epname_;
  if (singer_) info.values[mp::kMPMediaItemPropertyArtist] = *singer_;
  if (!coverImgUrl_ || coverImgUrl_->empty()) {
    std::move(block)(std::move(info));
    return;
  }
  // A prefix test, so "https" URLs take this branch too; without a core or loader the fields go
  // out without artwork.
  if (coverImgUrl_->rfind("http", 0) == 0) {
    auto core = SLXCore::Instance();
    auto loader = core ? core->imageLoader() : nullptr;
    if (!loader) {
      std::move(block)(std::move(info));
      return;
    }
    // The load keeps itself alive; the URL is encoded before the request.
    auto load = std::make_shared<CoverLoad>(std::move(info), std::move(block));
    load->keepUntilLoaded(load);
    loader->loadImage(omvi::kit::URL::qn_URLEncode(*coverImgUrl_), load, Json::object());
    return;
  }
  auto plugin = delegate();
  auto frame = plugin ? plugin->JSFrameContext() : nullptr;
  auto app = plugin ? plugin->appContext() : nullptr;
  // Decoded from the file opened at its place, by its descriptor.
  auto place =
      PTPathUtil::pagePlace(*coverImgUrl_, PTPathUtil::Access::kSandbox, app, ns::LastLink::kFollow,
                            ns::MissingFolders::kFail, frame ? frame->baseURL() : std::string());
  // A failed resolution carries its error into the result, so the checks below see one failure
  // path.
  auto file =
      place ? ns::openPlace(*place, O_RDONLY) : ns::Result<ns::FileDescriptor>(place.error());
  // Only a regular file is decoded; a directory, missing file or failed stat leaves the artwork
  // unset while the fields still go out.
  struct stat st {};
  if (file && ::fstat(file->get(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (auto image = ui::Image::imageWithContentsOfFile(file->procPath())) {
      info.artwork = std::make_shared<mp::MediaItemArtwork>(image);
    }
  }
  std::move(block)(std::move(info));
}
