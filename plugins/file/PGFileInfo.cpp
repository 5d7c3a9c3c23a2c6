// The file plug-in's information: digests, media and image descriptions of the file a page path
// names, opened from its place; libraries that open by name get the descriptor's
// "/proc/self/fd/N".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/avfoundation/Asset.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "plugins/file/FileCodes.h"
#include "plugins/file/PGFile.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PostAndReply.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/ImageFormat.h"
#include "runtime/kit/ImageOrientation.h"
#include "runtime/kit/SLXImageLoader.h"

using namespace plugins::file;

namespace {

// Hashes the whole descriptor in 64 KiB blocks read with pread at a running offset, so the
// descriptor's own position is never used or moved. A read interrupted by a signal is retried at
// the same offset, and any other read error gives no digest. A read of zero bytes ends the loop,
// so an empty file yields the digest of no input.
std::optional<std::string> digestOfFile(ns::Digest::Algorithm algorithm, int fd) {
  ns::Digest digest(algorithm);
  std::vector<char> buffer(64 * 1024);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return digest.finalHex();
    digest.update(buffer.data(), static_cast<std::size_t>(n));
    at += n;
  }
}

// The file a page names for its information, opened for reading now (a link swapped in since
// the walk is followed under the rules of `access`, so one that leads out is refused).
ns::Result<ns::FileDescriptor> openToRead(const ns::RootedPlace& place, PTPathUtil::Access access,
                                          const std::shared_ptr<omvi::core::CoreApp>& app) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. Every reader here then
  // checks the opened descriptor's type with fstat before reading it.
  return openFollowingPlace(place, O_RDONLY | O_NONBLOCK, access, app);
}

// Size and orientation from the image's header: pictures too large to decode still answer.
std::optional<PGFile::ImageHeader> headerOfSource(const std::shared_ptr<cg::ImageSource>& source) {
  // Only the first image in the source is read. A source that is missing or empty, or whose pixel
  // sizes are not positive, gives no header, which callers answer as a failure.
  if (!source || source->count() == 0) return std::nullopt;
  const cg::ImageProperties p = source->propertiesAtIndex(0);
  if (p.pixelWidth <= 0 || p.pixelHeight <= 0) return std::nullopt;
  const auto orientation = ui::imageOrientationFromExif(p.orientation);
  const bool sideways = ui::isSideways(orientation);
  // For a sideways EXIF orientation the stored pixels are turned, so width and height swap: a
  // 4000×3000 header reports 3000×4000.
  return PGFile::ImageHeader{cg::Size{static_cast<double>(sideways ? p.pixelHeight : p.pixelWidth),
                                      static_cast<double>(sideways ? p.pixelWidth : p.pixelHeight)},
                             orientation};
}

std::optional<PGFile::ImageHeader> imageHeaderOf(std::vector<std::uint8_t> data) {
  return headerOfSource(cg::ImageSource::createWithData(std::move(data)));
}

// The format from the first bytes: a large picture is never read whole for its header.
int imageFormatOfFile(int fd) {
  // 64 bytes are enough for the format sniff. A shorter file gives a shorter buffer after the
  // resize, and a failed read gives an undefined format.
  std::vector<std::uint8_t> head(64);
  const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
  if (n < 0) return omvi::kit::ImageFormatUndefined;
  head.resize(static_cast<std::size_t>(n));
  return omvi::kit::ImageFormat::qn_imageFormat(head);
}

}  // namespace

std::optional<std::string> PGFile::fileMD5HashWithPath(int fd) {
  // The int parameter is an open descriptor, despite the "WithPath" name; it is read from offset 0
  // to its end.
  return digestOfFile(ns::Digest::Algorithm::kMD5, fd);
}

std::optional<std::string> PGFile::fileSha1HashWithPath(int fd) {
  return digestOfFile(ns::Digest::Algorithm::kSHA1, fd);
}

void PGFile::getFileInfo(const std::shared_ptr<PGMethod>& command) {
  // With no arguments nothing is answered and the callback is not taken.
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& options = command->argumentAt(1);
  const std::string filePath =
      PGPluginParamHelper::getStringValueInDict(options, "filePath").value_or("");
  const std::string algorithm =
      PGPluginParamHelper::getStringValueInDict(options, "digestAlgorithm").value_or("");
  // Only "sha1", in any letter case, selects SHA-1; any other or missing value, including an empty
  // one, falls back to MD5.
  const bool sha1 = ns::str::equalsIgnoringCase(algorithm, "sha1");
  // When the path text is refused, refusedPathText has already used the reply, so the method only
  // returns.
  if (refusedPathText(reply, {filePath}, kSyntax)) return;
  const PathRule rule{
      .access = PTPathUtil::Access::kSandbox, .absoluteOnly = false, .base = baseURLOfPage()};
  // A file that cannot be opened answers the file system's own error.
  auto systemError = [&](const ns::Error& error) {
    // An error with no POSIX code is reported as EINVAL, so the page always gets a file-system
    // style read error for filePath.
    const int code = ns::posixCode(error);
    toErrorCallback_withNSError(
        std::move(reply), ns::FileManager::errorFromErrno(
                              code ? code : EINVAL, ns::FileManager::Access::kRead, filePath));
  };
  if (filePath.empty()) {
    // An empty filePath is answered as the file system would answer a missing file, not through
    // the place rules.
    systemError(ns::posixError(ENOENT));
    return;
  }
  auto place = findPagePlace(filePath, rule);
  // A failed lookup is carried as a failed open, so both paths share the single error check that
  // follows.
  ns::Result<ns::FileDescriptor> file = place ? openToRead(*place, rule.access, appContext())
                                              : ns::Result<ns::FileDescriptor>(place.error());
  if (!file) {
    // Errors from the place walk, such as a refusal or a path outside the sandbox, are answered
    // under the rule. Errors from the open itself are answered as file-system errors.
    if (file.error().domain == ns::kPlaceErrorDomain) {
      answerFailure(std::move(reply), file.error(), rule);
    } else {
      systemError(file.error());
    }
    return;
  }
  struct stat st {};
  // The type check uses the opened descriptor, so what is checked is exactly what will be hashed,
  // even if the path changes afterwards.
  if (::fstat(file->get(), &st) != 0) {
    systemError(ns::posixError(errno));
    return;
  }
  // A folder has attributes but no content to digest.
  if (!S_ISREG(st.st_mode)) {
    toErrorCallback(std::move(reply), kNotReadable);
    return;
  }
  // The size is taken from this fstat before hashing, so it is the size when the file was opened,
  // not after the digest is read.
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The hash runs on the background queue. The descriptor is moved into the work lambda, so it
  // stays open until the digest is done. The second lambda receives the result along with the
  // plug-in and the reply.
  omvi::core::postAndReply(
      &SLXCore::runInBackgroudConcurrent, std::static_pointer_cast<PGFile>(shared_from_this()),
      std::move(reply),
      [file = std::move(*file), sha1] {
        return sha1 ? fileSha1HashWithPath(file.get()) : fileMD5HashWithPath(file.get());
      },
      [size](PGFile& self, omvi::core::PageCallback reply,
             const std::optional<std::string>& digest) {
        // No digest means a read error during hashing.
        if (!digest) {
          self.toErrorCallback(std::move(reply), kNotReadable);
          return;
        }
        self.toSucessCallback_withJSON(std::move(reply), Json{{"digest", *digest}, {"size", size}});
      });
}

void PGFile::getAudioInfo(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& options = command->argumentAt(1);
  const std::string filePath =
      PGPluginParamHelper::getStringValueInDict(options, "filePath").value_or("");
  // Unlike getFileInfo, an empty path here is answered with kNotFound.
  if (refusedPathText(reply, {filePath}, kSyntax)) return;
  if (filePath.empty()) {
    toErrorCallback(std::move(reply), kNotFound);
    return;
  }
  const PathRule rule{
      .access = PTPathUtil::Access::kSandbox, .absoluteOnly = false, .base = baseURLOfPage()};
  // placeOf answers the failure itself, so an empty result only returns.
  auto place = placeOf(reply, filePath, rule);
  if (!place) return;
  auto file = openToRead(*place, rule.access, appContext());
  if (!file) {
    answerFailure(std::move(reply), file.error(), rule);
    return;
  }
  struct stat st {};
  // A pipe or a device would never end: only files and folders go to the media framework, which
  // answers its own error for a folder.
  if (::fstat(file->get(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    toErrorCallback(std::move(reply), kNotReadable);
    return;
  }
  // Held open until the media framework is done with it.
  auto held = std::make_shared<ns::FileDescriptor>(std::move(*file));
  // A place reached as a folder has no name, so the last component of its display path is used
  // instead. The name only chooses the MIME type reported for video.
  const std::string name =
      place->name.empty() ? lastPathComponent(place->displayPath()) : place->name;
  // The media framework opens the file by its proc path, not by the page's path. Its answer is
  // routed through answerOnMain with the plug-in and the reply.
  getMeidaFileInfoWithPath(
      held->procPath(), name,
      omvi::core::answerOnMain<std::optional<Json>, std::optional<ns::Error>>(
          std::static_pointer_cast<PGFile>(shared_from_this()), std::move(reply),
          [held](PGFile& self, omvi::core::PageCallback reply, std::optional<Json> description,
                 std::optional<ns::Error> error) {
            // A missing file is this feature's "File not found", not the media framework's
            // URL error.
            if (error && error->domain == ns::kURLErrorDomain &&
                error->code == ns::kURLErrorFileDoesNotExist) {
              self.toErrorCallback(std::move(reply), kNotFound);
              return;
            }
            if (error) {
              self.toErrorCallback_withNSError(std::move(reply), *error);
              return;
            }
            self.toSucessCallback_withJSON(std::move(reply), description.value_or(Json::object()));
          }));
}

// Audio and video share one path. The video fields are added only when the asset has a video
// track.
void PGFile::getVideoInfo(const std::shared_ptr<PGMethod>& command) { getAudioInfo(command); }

void PGFile::getMeidaFileInfoWithPath(
    const std::string& path, const std::string& name,
    ns::OnceFunction<void(std::optional<Json>, std::optional<ns::Error>)> complete) {
  auto asset = av::Asset::assetWithPath(path);
  // Three keys are loaded, but only the duration's status decides success. A duration that is not
  // loaded passes its error to the completion.
  asset->loadValuesAsynchronouslyForKeys(
      {av::kAssetKeyAvailableMetadataFormats, av::kAssetKeyDuration, av::kAssetKeyTracks},
      [asset, path, name, complete = std::move(complete)]() mutable {
        ns::Error error;
        if (asset->statusOfValueForKey(av::kAssetKeyDuration, &error) !=
            av::KeyValueStatus::Loaded) {
          std::move(complete)(std::nullopt, error);
          return;
        }
        Json description = Json::object();
        // Seconds are rounded up: a 12.1 s clip reports 13.
        description["duration"] = static_cast<std::int64_t>(std::ceil(asset->duration().seconds()));
        for (const auto& format : asset->availableMetadataFormats()) {
          Json items = Json::object();
          for (const auto& item : asset->metadataForFormat(format)) {
            // Only items with both a common key and a string value are kept. Formats left with no
            // such items are left out of the description.
            if (item.commonKey && item.stringValue) items[*item.commonKey] = *item.stringValue;
          }
          if (!items.empty()) description[format] = items;
        }
        struct stat st {};
        // The size comes from stat on the proc path and is 0 when that fails.
        description["size"] = ::stat(path.c_str(), &st) == 0
                                  ? static_cast<std::uint64_t>(st.st_size)
                                  : std::uint64_t{0};
        auto videos = asset->tracksWithMediaType(av::kMediaTypeVideo);
        if (!videos.empty()) {
          // Only the first video track is described.
          const auto& track = *videos.front();
          const cg::AffineTransform t = track.preferredTransform();
          const cg::Size natural = track.naturalSize();
          const char* orientation = "up";
          double width = natural.width;
          double height = natural.height;
          // The transform's matrix part is compared exactly. Two quarter turns swap width and
          // height, a half turn keeps them, and any other matrix stays "up". A 1920×1080 track
          // turned right reports width 1080 and height 1920.
          if (t.a == 0 && t.b == 1 && t.c == -1 && t.d == 0) {
            orientation = "right";
            std::swap(width, height);
          } else if (t.a == 0 && t.b == -1 && t.c == 1 && t.d == 0) {
            orientation = "left";
            std::swap(width, height);
          } else if (t.a == -1 && t.b == 0 && t.c == 0 && t.d == -1) {
            orientation = "down";
          }
          description[g_slx_string_orientation] = orientation;
          description[g_slx_string_width] = width;
          description[g_slx_string_height] = height;
          description[g_slx_string_type] =
              PTPathUtil::getMimeTypeFromPath(name).value_or("unknown");
          // Bits per second are rounded to the nearest whole number, then cut to thousands:
          // 128000.6 becomes 128001, then 128.
          description[g_slx_string_bps] =
              static_cast<std::int64_t>(track.estimatedDataRate() + 0.5) / 1000;
          description["fps"] = track.nominalFrameRate();
          // Resolution always uses the untransformed natural size, e.g. "1920*1080" even when
          // turned.
          description["resolution"] = std::to_string(static_cast<int>(natural.width)) + "*" +
                                      std::to_string(static_cast<int>(natural.height));
        }
        std::move(complete)(std::move(description), std::nullopt);
      });
}

void PGFile::getImageInfo(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const std::string source = command->textAt(1).value_or("");
  const std::string savePath = command->textAt(2).value_or("");
  if (refusedPathText(reply, {source, savePath}, kSyntax)) return;
  // rfind at 0 tests the prefix, so any source starting with "http", including "https", is
  // downloaded; everything else is read locally.
  if (source.rfind("http", 0) != 0) {
    std::optional<ImageHeader> header;
    int format = omvi::kit::ImageFormatUndefined;
    std::string path;
    // An empty source leaves no header and is answered as a failure to read the picture.
    if (!source.empty()) {
      const PathRule rule{
          .access = PTPathUtil::Access::kSandbox, .absoluteOnly = false, .base = baseURLOfPage()};
      auto place = findPagePlace(source, rule);
      auto file = place ? openToRead(*place, rule.access, appContext())
                        : ns::Result<ns::FileDescriptor>(place.error());
      // Only place-walk errors are answered here. A failed open, or a source that is no regular
      // file, leaves the header empty and gets the generic picture failure.
      if (!file && file.error().domain == ns::kPlaceErrorDomain) {
        answerFailure(std::move(reply), file.error(), rule);
        return;
      }
      struct stat st {};
      if (file && ::fstat(file->get(), &st) == 0 && S_ISREG(st.st_mode)) {
        path = place->displayPath();
        format = imageFormatOfFile(file->get());
        // The header is read through the descriptor's proc path, so it describes the same file
        // whose format was just sniffed.
        header = headerOfSource(cg::ImageSource::createWithFile(file->procPath()));
      }
    }
    callGetImageInfoCallback(std::move(reply), header, path, format);
    return;
  }
  // Without a save path, the target stays empty and no folder is held.
  std::optional<std::string> target;
  std::shared_ptr<ns::FileDescriptor> folder;
  std::string targetPath;
  if (!savePath.empty()) {
    // The download writes where the page says: only where the page may write, its folders made.
    const PathRule rule{.access = PTPathUtil::Access::kWrite,
                        .refused = kNoModification,
                        .missing = kNoModification,
                        .other = kNoModification,
                        .absoluteOnly = false,
                        .folders = ns::MissingFolders::kCreate,
                        .base = baseURLOfPage()};
    auto place = placeOf(reply, savePath, rule);
    if (!place) return;
    // A save path that names a folder has no file name to write to.
    if (place->name.empty()) {
      toErrorCallback(std::move(reply), kNoModification);
      return;
    }
    // The loader writes by name: in the place's folder, pinned by its descriptor.
    folder = std::make_shared<ns::FileDescriptor>(std::move(place->folder));
    target = folder->procPath() + "/" + place->name;
    targetPath = place->displayPath();
  }
  std::shared_ptr<H5CoreImageLoaderDelegate> delegate =
      std::static_pointer_cast<PGFile>(shared_from_this());
  auto core = SLXCore::Instance();
  // Without a core instance, a fresh loader is made for this one load.
  auto loader = core ? core->imageLoader() : std::make_shared<SLXImageLoader>();
  // The id is read before the reply is moved into the table; it keys the entry and travels to the
  // loader as "cbId".
  const std::string callbackId = reply.callbackId();
  {
    // The table is guarded because load results are taken from it by the delegate callbacks.
    base::MutexLock lock(imageInfoMutex_);
    imageInfoReplies_.emplace(callbackId, ImageInfoWait{std::move(reply), folder, targetPath});
  }
  loader->loadImage(source, target, delegate, Json{{"cbId", callbackId}});
}

PGFile::ImageInfoWait PGFile::takeImageInfoReply(const Json& userInfo) {
  const auto callbackId = PGPluginParamHelper::getStringValueInDict(userInfo, "cbId");
  // A missing or unknown id gives an empty wait whose reply is not open, which both callbacks
  // treat as nothing to answer.
  if (!callbackId) return {};
  base::MutexLock lock(imageInfoMutex_);
  // Loads under one id reply to the same page, so any of them is the one.
  auto it = imageInfoReplies_.find(*callbackId);
  if (it == imageInfoReplies_.end()) return {};
  auto wait = std::move(it->second);
  // The entry is erased as it is taken, so each id is answered at most once.
  imageInfoReplies_.erase(it);
  return wait;
}

void PGFile::imageLoaded(const omvi::kit::LoadedImage& image, const std::string& imagePath,
                         int type, const Json& userInfo) {
  auto wait = takeImageInfoReply(userInfo);
  if (!wait.reply.isOpen()) return;
  std::optional<ImageHeader> header;
  // Raw data is parsed for its header. A decoded image gives its own size and orientation, and a
  // null image leaves no header.
  if (const auto* data = std::get_if<ns::Data>(&image)) {
    header = imageHeaderOf(*data);
  } else if (const auto* ready = std::get_if<std::shared_ptr<ui::Image>>(&image); ready && *ready) {
    header = ImageHeader{(*ready)->size(), (*ready)->imageOrientation()};
  }
  // A save path is answered as the page's place, not by the descriptor the loader wrote through.
  callGetImageInfoCallback(std::move(wait.reply), header, wait.path.empty() ? imagePath : wait.path,
                           type);
}

void PGFile::imageloadError(const ns::Error& error, const Json& userInfo) {
  (void)error;
  // The loader's error is not passed on; the page always hears the same download failure.
  auto wait = takeImageInfoReply(userInfo);
  if (!wait.reply.isOpen()) return;
  toErrorCallback(std::move(wait.reply), kImageFailure, dev("Failed to download image"));
}

void PGFile::callGetImageInfoCallback(omvi::core::PageCallback reply,
                                      const std::optional<ImageHeader>& image,
                                      const std::string& imagePath, int imageType) {
  // No header, whether from a load, a local file or an empty source, gives this failure.
  if (!image) {
    toErrorCallback(std::move(reply), kImageFailure, dev("Failed to read picture information"));
    return;
  }
  // The path is answered as a file URL and left empty when no path is known. The type is the
  // format's name in lower case.
  const cg::Size size = image->size;
  toSucessCallback_withJSON(
      std::move(reply),
      Json{
          {"path", imagePath.empty() ? std::string()
                                     : ns::Url::fileUrlWithPath(imagePath, false).absoluteString()},
          {"width", size.width},
          {"height", size.height},
          {"orientation",
           omvi::kit::ImageOrientation::imageOrientationToString(image->orientation)},
          {"type", ns::str::lowercased(omvi::kit::ImageFormat::qn_imageFormatStr(imageType))}});
}
