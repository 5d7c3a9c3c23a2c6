#include "plugins/zip/PGZip.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/avfoundation/Asset.h"
#include "platform/base/Log.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/ClassBuilder.h"
#include "plugins/zip/PGZCompressImgOptions.h"
#include "runtime/core/Argument.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/PostAndReply.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/SplitReply.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/ImageCompress.h"
#include "runtime/kit/ImageFormat.h"
#include "runtime/kit/ZipArchive.h"
#include "runtime/media/QNVideoInfoModel.h"

namespace fs = std::filesystem;

namespace {

constexpr long kOK = 0;
constexpr long kErrorArgument = -1;
constexpr long kErrorNotFound = -4;
constexpr long kErrorWrite = -5;
constexpr long kErrorImage = -99;
constexpr long kErrorExists = 1;
constexpr long kErrorCompress = 3;
constexpr long kErrorUnzip = 4;
constexpr long kErrorNoPermission = 5;
constexpr long kErrorClip = 9;
constexpr const char* kClipErrorText = "The left or top parameter of the clip area is wrong";
constexpr const char* kTooLargeErrorText = "Image too large to decode";
// The code stays -4, but a file that is there is not "not found".
constexpr const char* kUndecodableErrorText = "The file is not an image that can be decoded";
constexpr const char* kCancelledErrorText = "Image not compressed: the app is ending";

constexpr const char* kVideoPrefix = "compress_video_";
constexpr const char* kVideoSuffix = "mp4";
constexpr const char* kDefaultVideoName = "compressVideo_";
constexpr const char* kVideoDateFormat = "yyyy-MM-dd-HH:mm:ss-SSS";
constexpr long kDefaultVideoBitRate = 1500000;
constexpr double kDefaultVideoScale = 0.8;
constexpr double kDefaultVideoFrameRate = 48;

bool isImageFormatName(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "png" || lower == "jpg" || lower == "jpeg";
}

// The narrowest decode of an image of `size` that still holds `output` in both directions
// (0: full size), so a large photo made small is decoded at a reduced scale.
double decodeWidthFor(cg::Size size, cg::Size output) {
  double factor = std::max(output.width / size.width, output.height / size.height);
  if (!(factor < 1)) return 0;
  return std::max(1.0, std::ceil(factor * size.width - 1e-6));
}

// A free name for the default video: "name.mp4", else "name_1.mp4", "name_2.mp4", ...; nothing
// when none of the bounded number of candidates is free.
std::optional<fs::path> freeVideoPath(const fs::path& folder, const std::string& name) {
  fs::path candidate = folder / (name + "." + kVideoSuffix);
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
    if (n == PTPathUtil::kMostFreeNameCandidates) return std::nullopt;
    candidate = folder / (name + "_" + std::to_string(n) + "." + kVideoSuffix);
  }
  return candidate;
}

// A path where the callback id belongs is arguments in another order: the answer would go to a
// callback named after the path.
void warnPathAsCallback(const PGMethod& command, std::size_t index, const char* order) {
  const auto text = command.textAt(index);
  if (!text) return;
  static constexpr std::string_view kPathStarts[] = {"_www/",       "_doc/", "_documents/",
                                                     "_downloads/", "/",     "file:"};
  const bool pathLike =
      text->ends_with(".zip") ||
      std::any_of(std::begin(kPathStarts), std::end(kPathStarts),
                  [&](std::string_view start) { return text->starts_with(start); });
  if (!pathLike) return;
  command.warnArgument(index, "callback id",
                       "\"" + *text + "\" looks like a path: the arguments are " + order);
}

}  // namespace

std::shared_ptr<PGZip> PGZip::self() { return std::static_pointer_cast<PGZip>(shared_from_this()); }

std::optional<std::size_t> PGZip::callbackArgumentIndex(const std::string& operation) const {
  if (operation == "compress" || operation == "decompress") return 2;
  return 1;
}

std::string PGZip::errorMsgWithCode(long code) {
  if (code == kErrorClip) return QNLocalizable::devLocalizedStringForKey(kClipErrorText);
  return PGPlugin::errorMsgWithCode(code);
}

void PGZip::answer(omvi::core::PageCallback reply, long errorCode) {
  if (errorCode == kOK) {
    toCallback(std::move(reply), *SLXPluginResult::resultWithStatus(omvi::core::CommandStatus::OK));
  } else {
    toErrorCallback(std::move(reply), errorCode);
  }
}

void PGZip::compress(const std::shared_ptr<PGMethod>& command) {
  warnPathAsCallback(*command, 2, "[source, zip file, callback id]");
  auto reply = command->takeCallback();
  const auto app = appContext();
  if (PTPathUtil::refusesPathValue(command->getArgumentAtIndex(0)) ||
      PTPathUtil::refusesPathValue(command->getArgumentAtIndex(1))) {
    answer(std::move(reply), kErrorArgument);
    return;
  }
  const auto sourceText = command->textAt(0);
  const auto zipText = command->textAt(1);
  const auto source = sourceText ? PTPathUtil::absolutePath(*sourceText, app) : std::nullopt;
  const auto zip = zipText ? PTPathUtil::absolutePath(*zipText, app) : std::nullopt;

  bool sourceIsFolder = false;
  if (!source || !ns::FileManager::fileExists(*source, &sourceIsFolder)) {
    answerRefusal(std::move(reply), kErrorNotFound, sourceText, false);
  } else if (!zip) {
    answerRefusal(std::move(reply), kErrorArgument, zipText, true);
  } else if (!PTPathUtil::allowsWritePath(*zip, app)) {
    answerRefusal(std::move(reply), kErrorNoPermission, zipText, true);
  } else if (std::error_code ec; fs::exists(fs::symlink_status(*zip, ec))) {
    answer(std::move(reply), kErrorExists);
  } else {
    // A folder can be large: it is zipped away from the main thread, as unzipping is.
    omvi::core::postAndReply(
        &SLXCore::runInBackgroud, self(), std::move(reply),
        [source = *source, zip = *zip, sourceIsFolder] {
          if (std::error_code ec; fs::exists(fs::symlink_status(zip, ec))) return kErrorExists;
          PTPathUtil::ensureDirExist(fs::path(zip).parent_path().string());
          const bool zipped = sourceIsFolder
                                  ? omvi::kit::ZipArchive::createZipFileAtPath(zip, source)
                                  : omvi::kit::ZipArchive::createZipFileAtPath(
                                        zip, std::vector<std::string>{source});
          return zipped ? kOK : kErrorCompress;
        },
        [](PGZip& plugin, omvi::core::PageCallback reply, long code) {
          plugin.answer(std::move(reply), code);
        });
  }
}

void PGZip::answerRefusal(omvi::core::PageCallback reply, long code,
                          const std::optional<std::string>& path, bool keepText) {
  if (path && PTPathUtil::isOutsideSandbox(*path)) {
    toErrorCallback(std::move(reply), code,
                    PTPathUtil::outsideSandboxMessage(keepText ? errorMsgWithCode(code) : ""));
    return;
  }
  answer(std::move(reply), code);
}

void PGZip::decompress(const std::shared_ptr<PGMethod>& command) {
  warnPathAsCallback(*command, 2, "[zip file, target folder, callback id]");
  auto reply = command->takeCallback();
  const auto app = appContext();
  if (PTPathUtil::refusesPathValue(command->getArgumentAtIndex(0)) ||
      PTPathUtil::refusesPathValue(command->getArgumentAtIndex(1))) {
    answer(std::move(reply), kErrorArgument);
    return;
  }
  auto zipPath = command->textAt(0);
  auto targetPath = command->textAt(1);
  const auto zip = zipPath ? PTPathUtil::absolutePath(*zipPath, app) : std::nullopt;
  const auto target = targetPath ? PTPathUtil::absolutePath(*targetPath, app) : std::nullopt;
  if (!target || !PTPathUtil::allowsWritePath(*target, app)) {
    answerRefusal(std::move(reply), kErrorNoPermission, targetPath, true);
    return;
  }
  if (!zip && zipPath && PTPathUtil::isOutsideSandbox(*zipPath)) {
    answerRefusal(std::move(reply), kErrorUnzip, zipPath, true);
    return;
  }
  omvi::core::postAndReply(
      &SLXCore::runInBackgroud, self(), std::move(reply),
      [zip, target = *target]() -> std::optional<std::string> {
        ns::Result<void> unzipped =
            zip ? omvi::kit::ZipArchive::unzipFileAtPath(*zip, target, true, std::nullopt)
                : ns::Result<void>(ns::Error());
        if (unzipped.ok()) return std::nullopt;
        return zip ? unzipped.error().localizedDescription()
                   : std::string("the path names no file the app may read");
      },
      // The page gets the one unzip error; the reason is told with the line that asked.
      [command](PGZip& plugin, omvi::core::PageCallback reply,
                const std::optional<std::string>& reason) {
        if (!reason) {
          plugin.toSucessCallback(std::move(reply), 0L);
          return;
        }
        command->warnArgument(0, "zip file", "cannot be unzipped: " + *reason);
        plugin.toErrorCallback(std::move(reply), kErrorUnzip);
      });
}

void PGZip::compressImage(const std::shared_ptr<PGMethod>& command) {
  const Json options = command->objectAt(0, "options");
  auto reply = command->takeCallback();
  if (options.is_object()) {
    auto format = options.find("format");
    // A format that is not text is as unknown as a name outside the three.
    if (format != options.end() && !format->is_null() &&
        (!format->is_string() || !isImageFormatName(format->get<std::string>()))) {
      answer(std::move(reply), kErrorArgument);
      return;
    }
    if (PTPathUtil::refusesPathValue(options.value(g_slx_string_src, Json())) ||
        PTPathUtil::refusesPathValue(options.value("dst", Json()))) {
      answer(std::move(reply), kErrorArgument);
      return;
    }
  }
  std::string baseUrl;
  if (auto frame = JSFrameContext())
    baseUrl = PTPathUtil::getUpOneLevelUrl(frame->currenLocationHref());
  std::weak_ptr<PGZip> weak = self();
  dispatch::globalQueue()->async([weak, options, baseUrl, reply = std::move(reply)]() mutable {
    auto plugin = weak.lock();
    if (!plugin) return;
    Json result;
    long code = plugin->compressImageNow(options, baseUrl, result);
    if (code == kOK) {
      plugin->toSucessCallback_withJSON(std::move(reply), result);
    } else if (result.is_object() && result.contains("message")) {
      plugin->toErrorCallback(std::move(reply), code, result["message"].get<std::string>());
    } else {
      plugin->answer(std::move(reply), code);
    }
  });
}

long PGZip::compressImageNow(const Json& options, const std::string& baseUrl, Json& result) {
  const auto app = appContext();
  auto parsed = PGZCompressImgOptions::parse_withContext_withBaseUrl(options, app, baseUrl);
  if (!parsed->inputPath() || !parsed->outputPath()) {
    for (const char* key : {g_slx_string_src, "dst"}) {
      const Json& text = omvi::core::Argument::member(options, key);
      if (text.is_string() && PTPathUtil::isOutsideSandbox(text.get<std::string>())) {
        result =
            Json{{"message", PTPathUtil::outsideSandboxMessage(errorMsgWithCode(kErrorArgument))}};
        break;
      }
    }
    return kErrorArgument;
  }
  const std::string& input = *parsed->inputPath();
  const std::string& output = *parsed->outputPath();

  bool isFolder = false;
  if (!ns::FileManager::fileExists(input, &isFolder) || isFolder) return kErrorNotFound;
  if (!PTPathUtil::allowsWritePath(output, app)) return kErrorNoPermission;
  if (!PTPathUtil::ensureDirExist(fs::path(output).parent_path().string())) return kErrorWrite;
  if (std::error_code ec; fs::exists(fs::symlink_status(output, ec)) && !parsed->isOverwrite()) {
    return kErrorExists;
  }

  // The format from the first bytes; the source reads the rest (a large photo as it decodes).
  std::vector<std::uint8_t> head(64);
  {
    std::ifstream in(input, std::ios::binary);
    if (!in) return kErrorNotFound;
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (omvi::kit::ImageFormat::qn_imageFormat(head) == omvi::kit::ImageFormatTIFF)
    return kErrorCompress;
  const Json undecodable{
      {"message", QNLocalizable::devLocalizedStringForKey(kUndecodableErrorText)}};
  auto source = cg::ImageSource::createWithFile(input);
  if (!source || source->count() == 0) {
    result = undecodable;
    return kErrorNotFound;
  }
  const cg::Size fullSize = omvi::kit::ImageCompress::uprightPixelSize(*source);
  if (!(fullSize.width > 0 && fullSize.height > 0)) {
    result = undecodable;
    return kErrorNotFound;
  }

  // Pictures too wide to work on are sized as if decoded 4096 wide; every picture is then decoded
  // once, at the smallest scale that still holds the output, so a reduced decode never changes
  // the result's dimensions and large photos never exist at full size.
  cg::Size size = fullSize;
  if (omvi::kit::ImageCompress::shouldCompress(fullSize)) {
    size =
        omvi::kit::ImageCompress::sizeScaledToWidth(fullSize, omvi::kit::ImageCompress::kMaxWidth);
  }
  parsed->parseScaleSize(size);
  double decodeWidth = decodeWidthFor(size, parsed->outputSize());
  if (decodeWidth == 0 && size != fullSize) decodeWidth = size.width;
  auto decoded = omvi::kit::ImageCompress::imageFromSource(*source, decodeWidth);
  if (!decoded) {
    // The file is there: "not found" would send the page looking for the wrong fault.
    auto is = [&](cg::ImageErrorCode code) {
      return decoded.error().domain == cg::kImageErrorDomain &&
             decoded.error().code == static_cast<long>(code);
    };
    const char* text = is(cg::ImageErrorCode::TooLarge)    ? kTooLargeErrorText
                       : is(cg::ImageErrorCode::Cancelled) ? kCancelledErrorText
                                                           : kUndecodableErrorText;
    result = Json{{"message", QNLocalizable::devLocalizedStringForKey(text)}};
    return kErrorNotFound;
  }
  auto image = omvi::kit::ImageCompress::adjustOrientationUp(*decoded);

  auto rotated =
      omvi::kit::ImageCompress::rotationWithAngle(image, parsed->transform(), parsed->outputSize());
  if (!rotated) return kErrorImage;

  const cg::Rect bounds =
      cg::Rect::make(0, 0, rotated->CGImage()->width(), rotated->CGImage()->height());
  parsed->parseClipSize(bounds.size);
  if (!parsed->isClipValid()) return kErrorClip;
  // A clip the size rule lets reach past the edge keeps what lies inside the image.
  const cg::Rect clip = parsed->clipRect().intersection(bounds);
  if (clip.isEmpty()) return kErrorImage;
  if (clip != bounds) {
    cg::ImageRef cropped = rotated->CGImage()->croppedToRect(clip);
    if (!cropped) return kErrorImage;
    rotated = ui::Image::imageWithCGImage(std::move(cropped), rotated->scale());
  }

  auto encoded = parsed->outputFormat() == PGZCompressImgOptions::kFormatPNG
                     ? ui::ImagePNGRepresentation(*rotated)
                     : ui::ImageJPEGRepresentation(*rotated, parsed->outputQuality());
  if (!encoded) return kErrorImage;
  // Through a temporary file and a rename: a failed write never destroys an existing result.
  if (!ns::FileManager::writeData(*encoded, output, true).ok()) return kErrorWrite;

  result = Json{{"path", "file://" + output},
                {"w", rotated->CGImage()->width()},
                {"h", rotated->CGImage()->height()},
                {"size", encoded->size()}};
  return kOK;
}

void PGZip::compressVideo(const std::shared_ptr<PGMethod>& command) {
  using omvi::core::Argument;
  Json options = command->objectAt(0, "options");
  if (!options.is_object()) options = Json::object();
  auto reply = command->takeCallback();
  auto fail = [&](long code) { answer(std::move(reply), code); };
  const auto app = appContext();
  const auto frame = JSFrameContext();
  if (PTPathUtil::refusesPathValue(options.value(g_slx_string_src, Json())) ||
      PTPathUtil::refusesPathValue(options.value(g_slx_string_filename, Json()))) {
    return fail(kErrorArgument);
  }

  std::optional<std::string> source;
  if (auto src = options.find(g_slx_string_src); src != options.end() && src->is_string()) {
    source =
        PTPathUtil::h5Path2SysPath(src->get<std::string>(), frame ? frame->baseURL() : "", app);
  }
  bool isFolder = false;
  if (!source || !ns::FileManager::fileExists(*source, &isFolder) || isFolder) {
    const Json& src = Argument::member(options, g_slx_string_src);
    return answerRefusal(std::move(reply), kErrorNotFound,
                         src.is_string() ? std::optional(src.get<std::string>()) : std::nullopt,
                         false);
  }

  std::optional<std::string> output;
  if (auto name = options.find(g_slx_string_filename); name != options.end() && name->is_string()) {
    output =
        PTPathUtil::absolutePath(name->get<std::string>(), kVideoPrefix, kVideoSuffix, false, app);
    // Every free name tried is taken: the target exists, as the recorder also answers.
    if (!output &&
        PTPathUtil::absolutePath(name->get<std::string>(), kVideoPrefix, kVideoSuffix, true, app)) {
      return fail(kErrorExists);
    }
    // The compressor writes where a page may write, never into the app's own resources.
    if (!output || !PTPathUtil::allowsWritePath(*output, app)) {
      return answerRefusal(std::move(reply), kErrorNoPermission, name->get<std::string>(), true);
    }
  } else {
    ns::DateFormatter formatter(kVideoDateFormat);
    const fs::path folder = ns::temporaryDirectory();
    auto free =
        freeVideoPath(folder, kDefaultVideoName + formatter.stringFromDate(ns::Date::now()));
    if (!free) return fail(kErrorExists);
    output = free->string();
  }

  double scale = kDefaultVideoScale;
  double frameRate = kDefaultVideoFrameRate;
  const Json quality = options.value("quality", Json());
  if (quality == "low") {
    scale = 0.3;
    frameRate = 25;
  } else if (quality == "medium") {
    scale = 0.5;
    frameRate = 30;
  } else if (quality == "high") {
    scale = 0.8;
    frameRate = 48;
  } else {
    if (double resolution =
            Argument::numberOrText(Argument::member(options, "resolution")).value_or(0);
        resolution != 0) {
      scale = resolution;
    }
    if (double fps = Argument::numberOrText(Argument::member(options, "fps")).value_or(0); fps != 0)
      frameRate = fps;
  }
  double bitRate = Argument::numberOrText(Argument::member(options, "bitrate")).value_or(0);
  if (bitRate == 0) bitRate = kDefaultVideoBitRate;

  // A file without pictures has nothing to compress.
  auto tracks = av::Asset::assetWithPath(*source)->tracksWithMediaType(av::kMediaTypeVideo);
  if (tracks.empty()) return fail(kErrorCompress);
  const cg::Size natural = tracks.front()->naturalSize();
  const double width = scale * std::floor(natural.width);
  const double height = scale * std::floor(natural.height);

  std::weak_ptr<PGZip> weak = self();
  QNVideoInfoModel::compressVideoWithVideoUrl(
      ns::Url::fileUrlWithPath(*source, false), *output,
      static_cast<long>(std::clamp(bitRate, -1e12, 1e12)), frameRate, width, height,
      [weak, reply = omvi::core::SplitReply(std::move(reply))](const std::optional<Json>& result) {
        auto plugin = weak.lock();
        if (!plugin) return;
        if (result && result->contains("tempFilePath")) {
          plugin->toSucessCallback_withJSON(reply.take(),
                                            Json{{"tempFilePath", (*result)["tempFilePath"]},
                                                 {"size", result->value("size", Json(0))}});
        } else {
          plugin->answer(reply.take(), kErrorCompress);
        }
      });
}

// Page operations, in the order the feature lists them.
void PGZip::registerClass() {
  objc::ClassBuilder<PGZip>("PGZip")
      .superclass("PGPlugin")
      .method("compress:", &PGZip::compress)
      .method("decompress:", &PGZip::decompress)
      .method("compressImage:", &PGZip::compressImage)
      .method("compressVideo:", &PGZip::compressVideo)
      .registerClass();
}
