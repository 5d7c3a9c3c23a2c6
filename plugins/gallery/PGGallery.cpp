/*
 * Puts images and videos into the photo library for the page's `save:` call, and reports photo
 * permission. `save:` first settles the read-write permission, asking the user at most once. It
 * then sorts its argument. A web URL goes to the core image loader under a numbered token, kept in
 * `loads_` until the loader's callback takes it back and writes the image through the assets
 * library. Any other text is resolved to a file, opened, checked to be regular and added by its
 * descriptor's path. Each branch ends by passing its reply to a success or error callback.
 */
#include "plugins/gallery/PGGallery.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <regex>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetTrack.h"
#include "platform/base/Log.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/ImageFormat.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/photos/AssetChangeRequest.h"
#include "platform/photos/AssetsLibrary.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/Device.h"
#include "plugins/gallery/SystemVersion.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SplitReply.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/SLXImageLoader.h"
#include "runtime/kit/URL.h"

namespace {

// The code for every failed path or URL in `save:`, and for a permission status that no case
// handles.
constexpr long kPathError = -3;

using omvi::gallery::atLeastIOS14;

// Shorthand for the developer-facing localized text of `key`.
std::string dev(const char* key) { return QNLocalizable::devLocalizedStringForKey(key); }

// The photo library's refusals come with an error; one without gets a plain one.
ns::Error orLibraryError(const std::optional<ns::Error>& error) {
  return error.value_or(ns::Error(ph::kPhotosErrorDomain, -1));
}

}  // namespace

// Needs the gallery to be owned by a shared_ptr; the weak pointers the async callbacks hold come
// from it.
std::shared_ptr<PGGallery> PGGallery::self() {
  return std::static_pointer_cast<PGGallery>(shared_from_this());
}

// For `save:`, argument 0 is the path, so its callback sits at 1; every other operation keeps its
// callback at 0.
std::optional<std::size_t> PGGallery::callbackArgumentIndex(const std::string& operation) const {
  if (operation == "save") return 1;
  return 0;
}

// Limited access counts as authorized, and Restricted as denied; any other status, such as
// NotDetermined, reads "notDetermined".
std::string PGGallery::authorizationStatus() {
  auto status =
      atLeastIOS14()
          ? ph::PhotoLibrary::authorizationStatusForAccessLevel(ph::AccessLevel::ReadWrite)
          : ph::PhotoLibrary::authorizationStatus();
  switch (status) {
    case ph::AuthorizationStatus::Restricted:
    case ph::AuthorizationStatus::Denied:
      return g_slx_string_denied;
    case ph::AuthorizationStatus::Authorized:
    case ph::AuthorizationStatus::Limited:
      return g_slx_string_authorized;
    default:
      return g_slx_string_notDetermined;
  }
}

int PGGallery::authorizeStatus() {
  // Authorized falls to the default and yields 3.
  switch (al::AssetsLibrary::authorizationStatus()) {
    case al::AuthorizationStatus::NotDetermined:
      return 0;
    case al::AuthorizationStatus::Restricted:
      return 2;
    case al::AuthorizationStatus::Denied:
      return 1;
    default:
      return 3;
  }
}

ph::AuthorizationStatus PGGallery::phAuthorizationStatus() {
  return atLeastIOS14()
             ? ph::PhotoLibrary::authorizationStatusForAccessLevel(ph::AccessLevel::ReadWrite)
             : ph::PhotoLibrary::authorizationStatus();
}

bool PGGallery::isValidUrl(const std::string& text) {
  // The range "A-z" also takes "[", "\", "]", "^", "_" and "`", as the pattern always has.
  static const std::regex pattern(R"([a-zA-z]+://[^\s]*)");
  return std::regex_match(text, pattern);
}

void PGGallery::save(const std::shared_ptr<PGMethod>& command) {
  // A null command gets no answer at all; otherwise its callback is taken out here and travels
  // with the request.
  if (!command) return;
  parsePHAuthorizationStatusAOperation(phAuthorizationStatus(), command, command->takeCallback(),
                                       false);
}

void PGGallery::parsePHAuthorizationStatusAOperation(ph::AuthorizationStatus status,
                                                     const std::shared_ptr<PGMethod>& command,
                                                     omvi::core::PageCallback reply, bool asked) {
  switch (status) {
    case ph::AuthorizationStatus::NotDetermined: {
      // After the user has answered, a status still undetermined is not asked about again; it
      // falls to the -3 error below.
      if (asked) break;
      std::weak_ptr<PGGallery> weak = self();
      // SplitReply lets the copyable permission callback carry the reply and hand it out through
      // take(). The weak pointer drops the answer if the gallery is gone by then.
      auto held = omvi::core::SplitReply(std::move(reply));
      auto next = [weak, command, held](ph::AuthorizationStatus answer) {
        if (auto gallery = weak.lock()) {
          gallery->parsePHAuthorizationStatusAOperation(answer, command, held.take(), true);
        }
      };
      if (atLeastIOS14()) {
        ph::PhotoLibrary::requestAuthorizationForAccessLevel(ph::AccessLevel::ReadWrite, next);
      } else {
        ph::PhotoLibrary::requestAuthorization(next);
      }
      return;
    }
    case ph::AuthorizationStatus::Restricted:
      toErrorCallback(std::move(reply), 1, dev("No access: PHAuthorizationStatusRestricted"));
      return;
    case ph::AuthorizationStatus::Denied:
      toErrorCallback(std::move(reply), 2, dev("No access: PHAuthorizationStatusDenied"));
      return;
    case ph::AuthorizationStatus::Authorized:
      saveImageByCommand(command, std::move(reply));
      return;
    case ph::AuthorizationStatus::Limited:
      // Limited before iOS 14 is not treated as access and ends in the -3 error.
      if (!atLeastIOS14()) break;
      base::log(base::LogLevel::kInfo,
                dev("User has authorized this application for limited photo library access"));
      saveImageByCommand(command, std::move(reply));
      return;
  }
  // A status nothing above handles still answers.
  toErrorCallback(std::move(reply), kPathError);
}

void PGGallery::saveImageByCommand(const std::shared_ptr<PGMethod>& command,
                                   omvi::core::PageCallback reply) {
  Json argument = command->getArgumentAtIndex(0);
  // Anything other than a non-empty string, or a value PTPathUtil refuses, answers -3 before any
  // file is touched.
  if (!argument.is_string() || argument.get<std::string>().empty() ||
      PTPathUtil::refusesPathValue(argument)) {
    toErrorCallback(std::move(reply), kPathError);
    return;
  }
  const std::string text = argument.get<std::string>();
  // Encoding only tells web URLs apart and builds them; paths keep the page's own text, so
  // spaces and non-ASCII letters stay reachable.
  const std::string encoded = omvi::kit::URL::qn_URLEncode(text);
  const bool url = isValidUrl(encoded);
  if (url && encoded.rfind("file:", 0) != 0) {
    if (auto target = ns::Url::urlWithString(encoded)) {
      saveWebImageToPhotosAlbum(*target, std::move(reply));
    } else {
      toErrorCallback(std::move(reply), kPathError);
    }
    return;
  }
  // Absolute paths and file URLs must lie in the app's sandbox; other paths are the page's.
  const bool absolute = text.front() == '/' || url;
  std::string base;
  // Relative paths resolve against the page frame's base URL; with no frame, the base stays empty.
  if (!absolute) {
    auto frame = JSFrameContext();
    if (frame) base = frame->baseURL();
  }
  // Absolute paths must lie in the sandbox, while relative ones only need read access. The last
  // link is followed, and missing folders fail.
  auto place = PTPathUtil::pagePlace(
      text, absolute ? PTPathUtil::Access::kSandbox : PTPathUtil::Access::kRead, appContext(),
      ns::LastLink::kFollow, ns::MissingFolders::kFail, base);
  ns::Result<ns::FileDescriptor> file =
      place ? ns::openPlace(*place, O_RDONLY) : ns::Result<ns::FileDescriptor>(place.error());
  struct stat st {};
  // A failed fstat reports its errno. Anything that is not a regular file, such as a directory, is
  // reported as EISDIR, so the page gets -3 with the place error's message.
  if (file && ::fstat(file->get(), &st) != 0) file = ns::posixError(errno);
  if (file && !S_ISREG(st.st_mode)) file = ns::posixError(EISDIR);
  if (!file) {
    toErrorCallback(std::move(reply), kPathError,
                    PTPathUtil::placeErrorMessage(file.error(), genericErrorMessage(kPathError)));
    return;
  }
  saveFileToPhotosAlbum(*file, *place, std::move(reply));
}

void PGGallery::saveFileToPhotosAlbum(const ns::FileDescriptor& file, const ns::RootedPlace& place,
                                      omvi::core::PageCallback reply) {
  // The library reads the file the walk opened, by its descriptor; the item keeps the file's
  // own name.
  const auto source = ns::Url::fileUrlWithPath(file.procPath(), false);
  // A picture is told by its signature first: probing it as a video would make the media library
  // log its refusal although nothing failed.
  std::array<std::uint8_t, 64> head{};
  // Reads up to 64 bytes. A shorter file gives a shorter span, and a failed read gives gcount 0,
  // which the clamp below keeps non-negative.
  std::ifstream in(file.procPath(), std::ios::binary);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  const auto headSize = static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount()));
  const bool picture =
      cg::detectImageFormat(std::span(head.data(), headSize)) != cg::ImageFormat::Unknown;
  // A file that is neither a known image format nor carries video tracks is still added as a Photo
  // resource.
  const bool video =
      !picture &&
      !av::Asset::assetWithURL(source)->tracksWithMediaType(av::kMediaTypeVideo).empty();
  ph::AssetResourceCreationOptions options;
  options.originalFilename = place.name;
  std::optional<ns::Error> error;
  // performChangesAndWait blocks until the library finishes. A refusal without an error object is
  // answered with a generic photos error.
  bool saved = ph::PhotoLibrary::sharedPhotoLibrary()->performChangesAndWait(
      [&] {
        ph::AssetCreationRequest::creationRequestForAsset()->addResourceWithType(
            video ? ph::AssetResourceType::Video : ph::AssetResourceType::Photo, source, options);
      },
      &error);
  if (!saved) {
    toErrorCallback_withNSError(std::move(reply), orLibraryError(error));
    return;
  }
  // The reported path is the file URL of the place's display path, not the descriptor path the
  // library read.
  toSucessCallback_withJSON(
      std::move(reply),
      Json{{"path", ns::Url::fileUrlWithPath(place.displayPath()).absoluteString()}});
}

void PGGallery::saveWebImageToPhotosAlbum(const ns::Url& url, omvi::core::PageCallback reply) {
  // Without a core instance there is no image loader, so the save answers -3.
  auto core = SLXCore::Instance();
  if (!core) {
    toErrorCallback(std::move(reply), kPathError);
    return;
  }
  const std::string callbackId = reply.callbackId();
  std::string token;
  {
    base::MutexLock lock(loadsMutex_);
    // Tokens count up under the mutex, so the first load is "1" and the next "2". Each pending
    // entry keeps its own assets library alive until a loader callback takes it.
    token = std::to_string(++nextLoad_);
    loads_[token] = PendingLoad{std::make_shared<al::AssetsLibrary>(), std::move(reply)};
  }
  // The context carries the callback id and the token; only the token is used to find the save
  // again.
  core->imageLoader()->loadImage(url.absoluteString(), self(),
                                 Json{{"cbid", callbackId}, {"alasslib", token}});
}

// Removing the entry means each load is answered at most once. A context without a string
// "alasslib" or with an unknown token yields nothing, and the loader callback then ignores it.
std::optional<PGGallery::PendingLoad> PGGallery::takeLoad(const Json& context) {
  if (!context.is_object() || !context.contains("alasslib")) return std::nullopt;
  const Json& token = context.at("alasslib");
  if (!token.is_string()) return std::nullopt;
  base::MutexLock lock(loadsMutex_);
  auto it = loads_.find(token.get<std::string>());
  if (it == loads_.end()) return std::nullopt;
  auto load = std::move(it->second);
  loads_.erase(it);
  return load;
}

void PGGallery::imageLoaded(const omvi::kit::LoadedImage& image, const Json& userInfo) {
  auto load = takeLoad(userInfo);
  if (!load) return;
  // The library is copied out because the map entry is already erased; the asynchronous write
  // keeps it alive through this local copy.
  auto library = load->library;
  std::weak_ptr<PGGallery> weak = self();
  auto held = omvi::core::SplitReply(std::move(load->reply));
  auto done = [weak, held](std::optional<std::string> assetURL, std::optional<ns::Error> error) {
    if (auto gallery = weak.lock()) gallery->saveImageResult(held.take(), assetURL, error);
  };
  // A decoded image is written with Up orientation, and raw data with empty metadata. A null image
  // pointer is not data either, so it reaches the error branch.
  if (auto picture = std::get_if<std::shared_ptr<ui::Image>>(&image); picture && *picture) {
    library->writeImageToSavedPhotosAlbum((*picture)->CGImage(), ui::ImageOrientation::Up, done);
  } else if (auto data = std::get_if<ns::Data>(&image)) {
    library->writeImageDataToSavedPhotosAlbum(*data, Json::object(), done);
  } else {
    // Neither picture nor bytes: the page still hears of it.
    toErrorCallback(held.take(), kPathError);
  }
}

void PGGallery::imageloadError(const ns::Error& error, const Json& userInfo) {
  auto load = takeLoad(userInfo);
  if (!load) return;
  // The loader's own error reaches the page unchanged.
  toErrorCallback_withNSError(std::move(load->reply), error);
}

void PGGallery::saveImageResult(omvi::core::PageCallback reply,
                                const std::optional<std::string>& assetURL,
                                const std::optional<ns::Error>& error) {
  // A missing asset URL or any error counts as failure; with no error object, the assets library's
  // write-failed error is reported.
  if (!assetURL || error) {
    toErrorCallback_withNSError(std::move(reply),
                                error.value_or(ns::Error(al::kAssetsLibraryErrorDomain,
                                                         al::kAssetsLibraryWriteFailedError)));
    return;
  }
  toSucessCallback_withJSON(std::move(reply), Json{{"path", *assetURL}});
}

void PGGallery::registerClass() {
  // The alert's two-part selector is bound through a lambda; authorizationStatus is registered as
  // a class method.
  objc::ClassBuilder<PGGallery>("PGGallery")
      .superclass("PGPlugin")
      .method("pick:", &PGGallery::pick)
      .method("save:", &PGGallery::save)
      .method("alertView:didDismissWithButtonIndex:",
              [](PGGallery& self, objc::Id alert, long index) {
                self.alertView_didDismissWithButtonIndex(alert, index);
              })
      .classMethod("authorizationStatus", &PGGallery::authorizationStatus)
      .registerClass();
}
