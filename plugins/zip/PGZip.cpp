#include "plugins/zip/PGZip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/avfoundation/Asset.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RootedFiles.h"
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
#include "runtime/kit/WorkFileBeside.h"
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

struct PGZip::Outcome {
  long code = kOK;
  // A place refused by the walk: the text says why when it lies outside the sandbox, after the
  // code's own text with `keepText`.
  std::optional<ns::Error> refusal;
  bool keepText = false;
  // A text of its own, else the code's.
  std::optional<std::string> message;
  // Why it failed, for the log.
  std::string reason;
  // compressImage's answer.
  Json result;
};

namespace {

using Outcome = PGZip::Outcome;
using Access = PTPathUtil::Access;

// An answer with `code` and the code's own text.
Outcome answered(long code) {
  Outcome outcome;
  outcome.code = code;
  return outcome;
}

// An error with the code's own text and a reason for the log.
Outcome failedFor(long code, std::string reason) {
  Outcome outcome = answered(code);
  outcome.reason = std::move(reason);
  return outcome;
}

// An error with a text of its own.
Outcome answeredWithText(long code, std::string message) {
  Outcome outcome = answered(code);
  outcome.message = std::move(message);
  return outcome;
}

// The answer for a place a walk did not give: a refusal answers `refused` (the argument's path
// error), anything else the system said `failed`, the cause kept for the log.
Outcome placeFailure(const ns::Error& error, long refused, bool keepText, long failed) {
  Outcome outcome;
  if (error.domain == ns::kPlaceErrorDomain) {
    outcome.code = refused;
    outcome.refusal = error;
    outcome.keepText = keepText;
  } else {
    outcome.code = failed;
    const int code = ns::posixCode(error);
    outcome.reason = code == ENOENT ? "no such file"
                     : code         ? std::string(std::strerror(code))
                                    : error.localizedDescription();
  }
  return outcome;
}

// Where relative paths of compress and decompress are taken: the app's web resources.
std::string wwwBase(const std::shared_ptr<omvi::core::CoreApp>& app) {
  return PTPathUtil::rootPath(PTPathUtil::kPrivateWWW, app) + "/";
}

// A refused archive place of compress: outside the sandbox -1 with the reason, in the app's own
// folders 5; the system's failures 3.
Outcome archivePlaceFailure(const ns::Error& error) {
  if (ns::isNotAllowedPlace(error)) return answered(kErrorNoPermission);
  return placeFailure(error, kErrorArgument, true, kErrorCompress);
}

// Zips the source found when the call was made into the archive's place, from the background
// runner. A link put at either place since is followed as the walk would have followed it, so one
// that leads out is refused as the walk refuses it.
Outcome zipNow(const ns::RootedPlace& source, const ns::RootedPlace& found,
               const ns::PlaceRules& readRules, const ns::PlaceRules& writeRules) {
  auto zip = ns::followPlace(writeRules, found);
  if (!zip) return archivePlaceFailure(zip.error());
  if (zip->name.empty() || zip->folderOnly) return answered(kErrorCompress);
  if (ns::placeExists(*zip)) return answered(kErrorExists);
  auto opened = ns::openFollowing(readRules, source, O_RDONLY | O_NONBLOCK);
  if (!opened) {
    return placeFailure(opened.error(), kErrorNotFound, false,
                        ns::posixCode(opened.error()) == ENOENT ? kErrorNotFound : kErrorCompress);
  }
  struct stat st {};
  if (::fstat(opened->get(), &st) != 0) return answered(kErrorCompress);
  ns::Result<void> zipped;
  if (S_ISDIR(st.st_mode)) {
    zipped = omvi::kit::ZipArchive::createZipFileAtPlace(*zip, opened->get());
  } else if (S_ISREG(st.st_mode) && !source.name.empty()) {
    zipped = omvi::kit::ZipArchive::createZipFileAtPlace(*zip, {{opened->get(), source.name}});
  } else {
    return answered(kErrorCompress);
  }
  if (!zipped) return failedFor(kErrorCompress, zipped.error().localizedDescription());
  return answered(kOK);
}

// Unzips the archive found when the call was made into the destination found then, from the
// background runner; a link put at either place since is followed as the walk would have.
Outcome unzipNow(const ns::RootedPlace& archive, const omvi::kit::ZipArchive::Destination& found,
                 const ns::PlaceRules& readRules, const ns::PlaceRules& writeRules) {
  auto opened = ns::openFollowing(readRules, archive, O_RDONLY | O_NONBLOCK);
  if (!opened) return placeFailure(opened.error(), kErrorUnzip, true, kErrorUnzip);
  struct stat st {};
  if (::fstat(opened->get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return failedFor(kErrorUnzip, "the file cannot be read");
  }
  auto place = ns::followPlace(writeRules, found.place);
  if (!place) return placeFailure(place.error(), kErrorNoPermission, true, kErrorUnzip);
  if (place->isRoot()) return answered(kErrorNoPermission);
  omvi::kit::ZipArchive::Destination destination{std::move(*place), found.below};
  auto unzipped =
      omvi::kit::ZipArchive::unzipFileToPlace(opened->get(), destination, true, std::nullopt);
  if (!unzipped) {
    return failedFor(kErrorUnzip, unzipped.error().localizedDescription());
  }
  return answered(kOK);
}

// "name.ext" -> "name(n).ext", as a free name beside a taken one.
std::string numberedName(const std::string& name, int n) {
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : std::string();
  return stem + "(" + std::to_string(n) + ")" + extension;
}

// The text of a place's folder as the walk reached it ("file://" answers name it).
std::string folderText(const ns::RootedPlace& place) {
  const std::string text = place.displayPath();
  if (place.name.empty()) return text;
  const std::size_t slash = text.rfind('/');
  return slash == 0 ? std::string("/") : text.substr(0, slash);
}

}  // namespace

std::string PGZip::outcomeText(const Outcome& outcome) {
  if (outcome.refusal && ns::isOutsideSandbox(*outcome.refusal)) {
    return PTPathUtil::placeErrorMessage(
        *outcome.refusal, outcome.keepText ? errorMsgWithCode(outcome.code) : std::string());
  }
  if (outcome.message) return *outcome.message;
  return errorMsgWithCode(outcome.code);
}

void PGZip::answerOutcome(omvi::core::PageCallback reply, const Outcome& outcome) {
  if (outcome.code != kOK) {
    toErrorCallback(std::move(reply), outcome.code, outcomeText(outcome));
  } else if (!outcome.result.is_null()) {
    toSucessCallback_withJSON(std::move(reply), outcome.result);
  } else {
    answer(std::move(reply), kOK);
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
  const std::string base = wwwBase(app);
  // Both places are found now; the work keeps them.
  if (!sourceText) return answer(std::move(reply), kErrorNotFound);
  auto source = PTPathUtil::pagePlace(*sourceText, Access::kSandbox, app, ns::LastLink::kFollow,
                                      ns::MissingFolders::kFail, base);
  if (!source) {
    return answerOutcome(std::move(reply),
                         placeFailure(source.error(), kErrorNotFound, false, kErrorNotFound));
  }
  if (!ns::placeExists(*source)) return answer(std::move(reply), kErrorNotFound);
  if (!zipText) return answer(std::move(reply), kErrorArgument);
  // Folders missing on the way to the archive are made, as the archive is.
  auto zip = PTPathUtil::pagePlace(*zipText, Access::kWrite, app, ns::LastLink::kFollow,
                                   ns::MissingFolders::kCreate, base);
  if (!zip) return answerOutcome(std::move(reply), archivePlaceFailure(zip.error()));
  if (ns::placeExists(*zip)) return answer(std::move(reply), kErrorExists);
  // A folder can be large: it is zipped away from the main thread, as unzipping is.
  omvi::core::postAndReply(
      &SLXCore::runInBackgroud, self(), std::move(reply),
      [source = std::move(*source), zip = std::move(*zip),
       readRules = PTPathUtil::placeRules(Access::kSandbox, app),
       writeRules = PTPathUtil::placeRules(Access::kWrite, app)] {
        return zipNow(source, zip, readRules, writeRules);
      },
      [](PGZip& plugin, omvi::core::PageCallback reply, const Outcome& outcome) {
        plugin.answerOutcome(std::move(reply), outcome);
      });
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
  const auto zipText = command->textAt(0);
  const auto targetText = command->textAt(1);
  const std::string base = wwwBase(app);
  // The page gets the one unzip error; the reason is told with the line that asked.
  auto reportFailure = [&](omvi::core::PageCallback reply, const Outcome& outcome) {
    if (!outcome.reason.empty()) {
      command->warnArgument(0, "zip file", "cannot be unzipped: " + outcome.reason);
    }
    answerOutcome(std::move(reply), outcome);
  };
  // Both places are found now; the work keeps them.
  const auto targetAbsolute =
      targetText ? PTPathUtil::pageText(*targetText, app, base) : std::nullopt;
  if (!targetAbsolute) {
    return reportFailure(
        std::move(reply),
        targetText ? placeFailure(ns::Error(ns::kPlaceErrorDomain, ns::kPlaceOutsideSandbox),
                                  kErrorNoPermission, true, kErrorUnzip)
                   : answered(kErrorNoPermission));
  }
  auto destination =
      omvi::kit::ZipArchive::destinationFor(*targetAbsolute, [&](const std::string& text) {
        return PTPathUtil::pagePlace(text, Access::kWrite, app, ns::LastLink::kFollow,
                                     ns::MissingFolders::kFail);
      });
  if (!destination) {
    return reportFailure(std::move(reply),
                         placeFailure(destination.error(), kErrorNoPermission, true, kErrorUnzip));
  }
  if (!zipText) {
    return reportFailure(std::move(reply), failedFor(kErrorUnzip, "the path names no file"));
  }
  auto archive = PTPathUtil::pagePlace(*zipText, Access::kSandbox, app, ns::LastLink::kFollow,
                                       ns::MissingFolders::kFail, base);
  if (!archive) {
    return reportFailure(std::move(reply),
                         placeFailure(archive.error(), kErrorUnzip, true, kErrorUnzip));
  }
  omvi::core::postAndReply(
      &SLXCore::runInBackgroud, self(), std::move(reply),
      [archive = std::move(*archive), destination = std::move(*destination),
       readRules = PTPathUtil::placeRules(Access::kSandbox, app),
       writeRules = PTPathUtil::placeRules(Access::kWrite, app)] {
        return unzipNow(archive, destination, readRules, writeRules);
      },
      [command](PGZip& plugin, omvi::core::PageCallback reply, const Outcome& outcome) {
        if (outcome.code == kOK) {
          plugin.toSucessCallback(std::move(reply), 0L);
          return;
        }
        if (!outcome.reason.empty()) {
          command->warnArgument(0, "zip file", "cannot be unzipped: " + outcome.reason);
        }
        plugin.answerOutcome(std::move(reply), outcome);
      });
}

// What compressImage finds before its decode: the source's place, and the folder and name of the
// result, written after it.
struct PGZip::ImageJob {
  std::shared_ptr<PGZCompressImgOptions> parsed;
  ns::RootedPlace source;
  ns::RootedPlace target;
  // Without "overwrite" a taken name gives way to a free one beside it.
  bool freeName = true;
  ns::PlaceRules readRules;
  ns::PlaceRules writeRules;
};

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
  // The places are found now, before the decode; the decode and the write come later.
  Outcome failure;
  auto job = prepareImage(options, baseUrl, failure);
  if (!job) {
    answerOutcome(std::move(reply), failure);
    return;
  }
  std::weak_ptr<PGZip> weak = self();
  dispatch::globalQueue()->async([weak, job = std::move(*job), reply = std::move(reply)]() mutable {
    auto plugin = weak.lock();
    if (!plugin) return;
    plugin->answerOutcome(std::move(reply), plugin->compressPreparedImage(job));
  });
}

long PGZip::compressImageNow(const Json& options, const std::string& baseUrl, Json& result) {
  Outcome outcome;
  if (auto job = prepareImage(options, baseUrl, outcome)) outcome = compressPreparedImage(*job);
  if (outcome.code == kOK) {
    result = outcome.result;
  } else if (outcome.message || (outcome.refusal && ns::isOutsideSandbox(*outcome.refusal))) {
    result = Json{{"message", outcomeText(outcome)}};
  }
  return outcome.code;
}

std::optional<PGZip::ImageJob> PGZip::prepareImage(const Json& options, const std::string& baseUrl,
                                                   Outcome& failure) {
  const auto app = appContext();
  auto parsed = PGZCompressImgOptions::parse_withContext_withBaseUrl(options, app, baseUrl);
  if (!parsed->inputPath()) {
    failure = answered(kErrorArgument);
    return std::nullopt;
  }
  auto source = PTPathUtil::pagePlace(*parsed->inputPath(), Access::kSandbox, app,
                                      ns::LastLink::kFollow, ns::MissingFolders::kFail, baseUrl);
  if (!source) {
    failure = placeFailure(source.error(), kErrorArgument, true, kErrorNotFound);
    return std::nullopt;
  }
  // The result: the file "dst" names, or a new name in the folder it names (in the app's
  // documents without one). Folders missing on the way are made now.
  auto resultPlace = [&](const std::string& text) {
    return PTPathUtil::pagePlace(text, Access::kWrite, app, ns::LastLink::kFollow,
                                 ns::MissingFolders::kCreate, baseUrl);
  };
  const std::string folder = parsed->outputPath()
                                 ? *parsed->outputPath()
                                 : PTPathUtil::rootPath(PTPathUtil::kPrivateDocuments, app) + "/";
  bool inFolder = !parsed->outputPath() || folder.ends_with('/');
  std::optional<ns::Result<ns::RootedPlace>> target;
  if (!inFolder) {
    target = resultPlace(folder);
    // A folder that is there, or a root ("_doc"), takes the result inside it.
    const bool folderThere = *target && (*target)->folderOnly;
    bool existingFolder = false;
    if (*target && !folderThere) {
      const auto st = ns::statPlace(**target);
      existingFolder = st && S_ISDIR(st->st_mode);
    }
    inFolder =
        folderThere || existingFolder || (!*target && ns::isNotAllowedPlace(target->error()));
  }
  if (inFolder) {
    target =
        resultPlace((folder.ends_with('/') ? folder : folder + "/") + parsed->defaultOutputName());
  }
  if (!*target) {
    failure = ns::isNotAllowedPlace(target->error())
                  ? answered(kErrorNoPermission)
                  : placeFailure(target->error(), kErrorArgument, true, kErrorWrite);
    return std::nullopt;
  }
  ImageJob job;
  job.freeName = !parsed->isOverwrite() || !parsed->outputPath();
  job.parsed = std::move(parsed);
  job.source = std::move(*source);
  job.target = std::move(**target);
  job.readRules = PTPathUtil::placeRules(Access::kSandbox, app);
  job.writeRules = PTPathUtil::placeRules(Access::kWrite, app);
  return job;
}

PGZip::Outcome PGZip::compressPreparedImage(const ImageJob& job) {
  const auto& parsed = job.parsed;
  // The source, opened from the place found with the call.
  auto opened = ns::openFollowing(job.readRules, job.source, O_RDONLY | O_NONBLOCK);
  if (!opened) return placeFailure(opened.error(), kErrorArgument, true, kErrorNotFound);
  struct stat st {};
  if (::fstat(opened->get(), &st) != 0 || !S_ISREG(st.st_mode)) return answered(kErrorNotFound);

  // The format from the first bytes; the source reads the rest (a large photo as it decodes).
  std::vector<std::uint8_t> head(64);
  const ssize_t read = ::pread(opened->get(), head.data(), head.size(), 0);
  head.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
  if (omvi::kit::ImageFormat::qn_imageFormat(head) == omvi::kit::ImageFormatTIFF) {
    return answered(kErrorCompress);
  }
  const Outcome undecodable = answeredWithText(
      kErrorNotFound, QNLocalizable::devLocalizedStringForKey(kUndecodableErrorText));
  // The decoders read the file by its descriptor.
  auto source = cg::ImageSource::createWithFile(opened->procPath());
  if (!source || source->count() == 0) return undecodable;
  const cg::Size fullSize = omvi::kit::ImageCompress::uprightPixelSize(*source);
  if (!(fullSize.width > 0 && fullSize.height > 0)) return undecodable;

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
    return answeredWithText(kErrorNotFound, QNLocalizable::devLocalizedStringForKey(text));
  }
  auto image = omvi::kit::ImageCompress::adjustOrientationUp(*decoded);

  auto rotated =
      omvi::kit::ImageCompress::rotationWithAngle(image, parsed->transform(), parsed->outputSize());
  if (!rotated) return answered(kErrorImage);

  const cg::Rect bounds =
      cg::Rect::make(0, 0, rotated->CGImage()->width(), rotated->CGImage()->height());
  parsed->parseClipSize(bounds.size);
  if (!parsed->isClipValid()) return answered(kErrorClip);
  // A clip the size rule lets reach past the edge keeps what lies inside the image.
  const cg::Rect clip = parsed->clipRect().intersection(bounds);
  if (clip.isEmpty()) return answered(kErrorImage);
  if (clip != bounds) {
    cg::ImageRef cropped = rotated->CGImage()->croppedToRect(clip);
    if (!cropped) return answered(kErrorImage);
    rotated = ui::Image::imageWithCGImage(std::move(cropped), rotated->scale());
  }

  auto encoded = parsed->outputFormat() == PGZCompressImgOptions::kFormatPNG
                     ? ui::ImagePNGRepresentation(*rotated)
                     : ui::ImageJPEGRepresentation(*rotated, parsed->outputQuality());
  if (!encoded) return answered(kErrorImage);

  // The result's folder was found before the decode; a link put at its name since is followed as
  // the walk would have followed it. The bytes go to a work file in that folder, renamed over the
  // name when whole, so a failed write never destroys an existing result.
  auto target = ns::followPlace(job.writeRules, job.target);
  if (!target) {
    if (ns::isNotAllowedPlace(target.error())) return answered(kErrorNoPermission);
    return placeFailure(target.error(), kErrorArgument, true, kErrorWrite);
  }
  if (target->name.empty() || target->folderOnly) return answered(kErrorNoPermission);
  auto work = omvi::kit::WorkFileBeside::make(*target);
  if (!work) return answered(kErrorWrite);
  const auto* bytes = reinterpret_cast<const char*>(encoded->data());
  for (std::size_t done = 0; done < encoded->size();) {
    const ssize_t n = ::write(work->fd(), bytes + done, encoded->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return answered(kErrorWrite);
    done += static_cast<std::size_t>(n);
  }
  if (!work->sync()) return answered(kErrorWrite);
  std::string name = target->name;
  if (job.freeName) {
    // "s.jpg" taken: "s(1).jpg", "s(2).jpg", ..., each claimed by the rename itself.
    ns::Result<void> committed = work->commit(name, omvi::kit::WorkFileBeside::Existing::kKeep);
    for (int n = 1; !committed && ns::posixCode(committed.error()) == EEXIST; ++n) {
      if (n == PTPathUtil::kMostFreeNameCandidates) return answered(kErrorArgument);
      name = numberedName(target->name, n);
      committed = work->commit(name, omvi::kit::WorkFileBeside::Existing::kKeep);
    }
    if (!committed) return answered(kErrorWrite);
  } else if (!work->commit(name)) {
    return answered(kErrorWrite);
  }

  Outcome done;
  const std::string folder = folderText(*target);
  done.result = Json{{"path", "file://" + (folder == "/" ? folder : folder + "/") + name},
                     {"w", rotated->CGImage()->width()},
                     {"h", rotated->CGImage()->height()},
                     {"size", encoded->size()}};
  return done;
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

  // The source, opened now from its place; the compressor reads it by its descriptor.
  const Json& src = Argument::member(options, g_slx_string_src);
  if (!src.is_string()) return fail(kErrorNotFound);
  auto sourcePlace =
      PTPathUtil::pagePlace(src.get<std::string>(), Access::kSandbox, app, ns::LastLink::kFollow,
                            ns::MissingFolders::kFail, frame ? frame->baseURL() : "");
  if (!sourcePlace) {
    return answerOutcome(std::move(reply),
                         placeFailure(sourcePlace.error(), kErrorNotFound, false, kErrorNotFound));
  }
  auto opened = ns::openPlace(*sourcePlace, O_RDONLY | O_NONBLOCK);
  struct stat sourceStat {};
  if (!opened || ::fstat(opened->get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) {
    return fail(kErrorNotFound);
  }
  const auto source = std::make_shared<ns::FileDescriptor>(std::move(*opened));

  // The output: a file the page names (in a folder it names, a new name), found now and written
  // by the compressor through its folder's descriptor; or a new file in the app's temporary
  // folder.
  std::string outputPath;
  std::string outputText;
  std::shared_ptr<ns::FileDescriptor> outputFolder;
  if (auto name = options.find(g_slx_string_filename); name != options.end() && name->is_string()) {
    const std::string text = name->get<std::string>();
    const std::string base = wwwBase(app);
    auto place = [&](const std::string& path) {
      return PTPathUtil::pagePlace(path, Access::kWrite, app, ns::LastLink::kFollow,
                                   ns::MissingFolders::kCreate, base);
    };
    std::optional<ns::Result<ns::RootedPlace>> target;
    bool inFolder = text.empty() || text.ends_with('/');
    if (!inFolder) {
      target = place(text);
      const auto st =
          *target ? ns::statPlace(**target) : ns::Result<struct stat>(ns::posixError(ENOENT));
      inFolder = (*target && st && S_ISDIR(st->st_mode)) ||
                 (!*target && ns::isNotAllowedPlace(target->error()));
    }
    if (inFolder) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          base::Clock::wallNow().time_since_epoch())
                          .count();
      target = place((text.ends_with('/') ? text : text + "/") + kVideoPrefix + std::to_string(ms) +
                     "." + kVideoSuffix);
    }
    // The compressor writes where a page may write, never into the app's own resources.
    if (!*target) {
      Outcome refused = placeFailure(target->error(), kErrorNoPermission, true, kErrorNoPermission);
      refused.reason.clear();
      return answerOutcome(std::move(reply), refused);
    }
    if ((*target)->name.empty() || (*target)->folderOnly) return fail(kErrorNoPermission);
    // "a.mp4" taken: "a(1).mp4", "a(2).mp4", ...; every free name tried taken: the target exists,
    // as the recorder also answers.
    std::string chosen = (*target)->name;
    for (int n = 1;; ++n) {
      struct stat st {};
      if (::fstatat((*target)->folder.get(), chosen.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;
      if (n == PTPathUtil::kMostFreeNameCandidates) return fail(kErrorExists);
      chosen = numberedName((*target)->name, n);
    }
    auto folder = (*target)->folder.duplicate();
    if (!folder) return fail(kErrorNoPermission);
    outputFolder = std::make_shared<ns::FileDescriptor>(std::move(*folder));
    outputPath = outputFolder->procPath() + "/" + chosen;
    const std::string folderShown = folderText(**target);
    outputText = (folderShown == "/" ? folderShown : folderShown + "/") + chosen;
  } else {
    ns::DateFormatter formatter(kVideoDateFormat);
    const fs::path folder = ns::temporaryDirectory();
    auto free =
        freeVideoPath(folder, kDefaultVideoName + formatter.stringFromDate(ns::Date::now()));
    if (!free) return fail(kErrorExists);
    outputPath = outputText = free->string();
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
  auto tracks =
      av::Asset::assetWithPath(source->procPath())->tracksWithMediaType(av::kMediaTypeVideo);
  if (tracks.empty()) return fail(kErrorCompress);
  const cg::Size natural = tracks.front()->naturalSize();
  const double width = scale * std::floor(natural.width);
  const double height = scale * std::floor(natural.height);

  std::weak_ptr<PGZip> weak = self();
  // The descriptors live until the compressor is done with them.
  QNVideoInfoModel::compressVideoWithVideoUrl(
      ns::Url::fileUrlWithPath(source->procPath(), false), outputPath,
      static_cast<long>(std::clamp(bitRate, -1e12, 1e12)), frameRate, width, height,
      [weak, reply = omvi::core::SplitReply(std::move(reply)), source, outputFolder,
       outputText](const std::optional<Json>& result) {
        auto plugin = weak.lock();
        if (!plugin) return;
        if (result && result->contains("tempFilePath")) {
          plugin->toSucessCallback_withJSON(
              reply.take(),
              Json{{"tempFilePath", outputText}, {"size", result->value("size", Json(0))}});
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
