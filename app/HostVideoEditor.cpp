/*
 * Turns a script's "videoEditor" line into a presented video editor and one answer to the line's
 * callback. play first checks the attribute names against the editor's list. resolve then maps the
 * source (a path, or the first file of an earlier answer) to a held-open readable file, the target
 * to a writable place, and attribute lists of paths to file URLs. open keeps a Caller delegate
 * alive in a static set and presents the editor over the key window's root. When the editor ends,
 * the Caller answers, copies the edit onto the target, dismisses the editor and drops itself from
 * the set.
 */
#include "app/HostVideoEditor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "editor/video/MZAssetDegress.h"
#include "editor/video/MZVideoEdit.h"
#include "editor/video/MZVideoEditingController.h"
#include "editor/video/VideoEditAttributes.h"
#include "platform/avfoundation/Asset.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/JsonBoxing.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UrlObject.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/Array.h"
#include "platform/objc/Dictionary.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "runtime/bridge/Choices.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/kit/WorkFolder.h"

namespace omvi::host {

using omvi::bridge::PageBridge;

namespace fs = std::filesystem;

namespace {

// An existing file a page may read, held open: its descriptor's path is what the editor opens.
std::shared_ptr<const ns::FileDescriptor> readableFile(const std::string& path) {
  // The app's www folder, with a trailing slash, is the base pagePlace gets along with the page
  // path.
  const std::string base = omvi::core::CoreAppInfo::defaultAppInfo()->wwwPath() + "/";
  auto place = PTPathUtil::pagePlace(path, PTPathUtil::Access::kSandbox, nullptr,
                                     ns::LastLink::kFollow, ns::MissingFolders::kFail, base);
  // A refused or unplaceable path gives nullptr, the same as a missing file.
  if (!place) return nullptr;
  auto file = ns::openPlace(*place, O_RDONLY);
  struct stat st {};
  // The check runs on the opened descriptor, not the path, so a folder or special file is refused,
  // and the file checked is the one later opened through procPath.
  if (!file || ::fstat(file->get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::make_shared<const ns::FileDescriptor>(std::move(*file));
}

// Lists of paths or file URLs become lists of URLs; anything else is boxed as it is.
objc::Id boxAttribute(const Json& value, std::string& refusal,
                      std::vector<std::shared_ptr<const ns::FileDescriptor>>& held) {
  // texts ends true only for a non-empty array whose items are all strings, so ["a.mp4", 3] and []
  // are boxed as given. The loop walks an empty array when value is not an array.
  bool texts = value.is_array() && !value.empty();
  for (const Json& item : texts ? value : Json::array()) texts = texts && item.is_string();
  if (!texts) return ns::boxJson(value);
  std::vector<objc::Id> urls;
  for (const Json& item : value) {
    auto file = readableFile(item.get<std::string>());
    // The first unreadable item refuses the whole attribute; its reason goes in refusal and
    // nullptr comes back.
    if (!file) {
      refusal = "\"" + item.get<std::string>() + "\" is missing or outside the sandbox";
      return nullptr;
    }
    urls.push_back(
        std::make_shared<ns::UrlObject>(ns::Url::fileUrlWithPath(file->procPath(), false)));
    // Holding the descriptor keeps its procPath valid while the editor uses the URL.
    held.push_back(std::move(file));
  }
  return std::make_shared<objc::Array>(std::move(urls));
}

// A missing image reports JSON null; otherwise [width, height].
Json sizeOf(const std::shared_ptr<ui::Image>& image) {
  if (!image) return nullptr;
  cg::Size size = image->size();
  return Json::array({size.width, size.height});
}

// The editor's delegate for one request: answers once, then dismisses the editor. It lives while
// the editor shows (the editor holds its delegate weakly).
class Caller : public MZVideoEditingControllerDelegate,
               public std::enable_shared_from_this<Caller> {
 public:
  Caller(HostVideoEditor::Request request, std::weak_ptr<PageBridge> bridge)
      : request_(std::move(request)), bridge_(std::move(bridge)) {}

  // Strong references to every open delegate: the editor holds its delegate weakly, so without
  // this set the Caller would be freed as soon as open returns.
  static std::set<std::shared_ptr<Caller>>& live() {
    static std::set<std::shared_ptr<Caller>> callers;
    return callers;
  }

  void mz_VideoEditingController_didFinishPhotoEdit(MZVideoEditingController& controller,
                                                    std::shared_ptr<MZVideoEdit> edit) override {
    // A finish with no edit still counts as success (status 1) with "edit": null.
    if (!edit) {
      end(controller, Json{{"status", 1}, {"message", {{"edit", nullptr}}}});
      return;
    }
    end(controller, answerFor(*edit));
  }
  // Returning true makes the editor call the cancel method below, which answers status 2 with code
  // -2.
  bool implementsDidCancel() const override { return true; }
  void mz_VideoEditingControllerDidCancel(MZVideoEditingController& controller) override {
    end(controller, Json{{"status", 2}, {"message", {{"code", -2}, {"message", "cancelled"}}}});
  }

 private:
  Json answerFor(const MZVideoEdit& edit) {
    const auto& url = edit.editFinalURL();
    const ns::RootedPlace& target = *request_.dst;
    // Copied beside the target, in the folder held since the line, and renamed over it, so a
    // failed copy leaves no half file.
    ns::FileDescriptor in(url ? ::open(url->path().c_str(), O_RDONLY | O_CLOEXEC) : -1);
    // The work file sits in the target's folder, so commit can rename it over the target.
    auto work = ns::WorkFile::beside(target);
    bool copied = in.valid() && work;
    char buffer[1 << 16];
    // Reads are retried on EINTR; a read of 0 is end of file and success, a negative read or a
    // failed write ends the copy as failed.
    while (copied) {
      const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        copied = n == 0;
        break;
      }
      copied = ns::writeAllBytes(work->fd(), buffer, static_cast<std::size_t>(n)).ok();
    }
    // The !copied test comes first, so when no work file could be made, commit is never called on
    // it.
    if (!copied || !work->commit()) {
      return Json{{"status", 2},
                  {"message", {{"code", -1}, {"message", "the edit could not be copied"}}}};
    }
    // The target is reopened, and the asset read through this descriptor's path, so the size and
    // duration come from the bytes just committed.
    auto written = ns::openPlace(target, O_RDONLY);
    if (!written) {
      return Json{{"status", 2},
                  {"message", {{"code", -1}, {"message", "the edit could not be copied"}}}};
    }
    auto output = av::Asset::assetWithURL(ns::Url::fileUrlWithPath(written->procPath(), false));
    cg::Size size = MZAssetDegress::videoNaturalSize(*output);
    // The page path of the target is reported when it has one, otherwise its display path.
    auto file = PTPathUtil::h5PathOfPlace(target, nullptr);
    return Json{{"status", 1},
                {"message",
                 {{"file", file.value_or(target.displayPath())},
                  {"duration", output->duration().seconds()},
                  {"width", size.width},
                  {"height", size.height},
                  {"preview", sizeOf(edit.editPreviewImage())},
                  {"poster", sizeOf(edit.editPosterImage())}}}};
  }

  void end(MZVideoEditingController& controller, const Json& answer) {
    // self keeps this object alive through the rest of end, since erasing it from live() may drop
    // the last strong reference.
    auto self = shared_from_this();
    // If the bridge is gone no answer is sent, but the editor is still dismissed.
    if (auto bridge = bridge_.lock()) bridge->answer(request_.callbackId, answer);
    if (auto navigation = controller.navigationController()) {
      navigation->dismissViewControllerAnimated(true);
    }
    live().erase(self);
  }

  HostVideoEditor::Request request_;
  std::weak_ptr<PageBridge> bridge_;
};

void open(const HostVideoEditor::Request& request, PageBridge& bridge) {
  auto caller = std::make_shared<Caller>(request, bridge.weak_from_this());
  Caller::live().insert(caller);
  auto editor = std::make_shared<MZVideoEditingController>();
  ns::Url url = ns::Url::fileUrlWithPath(request.srcPath, false);
  // The video's first frame is passed as its image when one can be read; otherwise null.
  cg::ImageRef first = MZAssetDegress::mz_firstImage(av::Asset::assetWithURL(url), nullptr);
  editor->setVideoURL(url, first ? ui::Image::imageWithCGImage(first) : nullptr);
  // Only the options the line gave are set; the others keep the editor's defaults.
  if (request.operationType) editor->operationType = *request.operationType;
  if (request.defaultOperationType) editor->setDefaultOperationType(*request.defaultOperationType);
  if (request.attrs) editor->setOperationAttrs(request.attrs);
  if (request.minClippingDuration) editor->setMinClippingDuration(*request.minClippingDuration);
  editor->setDelegate(caller);
  auto navigation = std::make_shared<ui::NavigationController>(editor);
  // The editor draws its own top bar, as the photo editor does.
  navigation->setNavigationBarHidden(true);
  auto window = ui::Application::sharedApplication()->keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  // Without a key window or root controller, nothing is presented.
  if (root) root->presentViewController(navigation, true);
}

}  // namespace

std::optional<HostVideoEditor::Request> HostVideoEditor::resolve(const Json& request,
                                                                 const PageBridge& bridge,
                                                                 std::string& refusal) {
  Request resolved;
  resolved.callbackId = request.at("callback").get<std::string>();

  std::string src;
  const Json& source = request.at("src");
  // src is either a path string or an object whose "answer" names an earlier answer; that answer's
  // first file is used.
  if (source.is_string()) {
    src = source.get<std::string>();
  } else {
    const std::string pick = source.at("answer").get<std::string>();
    auto file = bridge.firstFileOfAnswer(pick);
    if (!file) {
      refusal = "the answer to \"" + pick + "\" names no file";
      return std::nullopt;
    }
    src = *file;
  }
  auto srcFile = readableFile(src);
  if (!srcFile) {
    refusal = "\"" + src + "\" is missing or outside the sandbox";
    return std::nullopt;
  }
  // The editor opens the held descriptor's path, so renaming the original path afterwards cannot
  // change what it reads.
  resolved.srcPath = srcFile->procPath();
  resolved.held.push_back(std::move(srcFile));

  const std::string dst = request.at("dst").get<std::string>();
  // The editor's target is written over, as the reference says; its folders are made.
  auto target = PTPathUtil::newFilePlace(dst, std::nullopt, "video_", "mp4", true, nullptr);
  if (!target) {
    refusal = "\"" + dst + "\" cannot be written";
    return std::nullopt;
  }
  resolved.dst = std::make_shared<const ns::RootedPlace>(std::move(*target));

  if (request.contains("operationType")) {
    resolved.operationType = request.at("operationType").get<unsigned long>();
  }
  if (request.contains("defaultOperationType")) {
    resolved.defaultOperationType = request.at("defaultOperationType").get<unsigned long>();
  }
  if (request.contains("minClippingDuration")) {
    resolved.minClippingDuration = request.at("minClippingDuration").get<double>();
  }
  // Failure is read from refusal, which boxAttribute sets only for a refused path, so refusal must
  // be empty on entry (play passes a fresh one). Files of attributes already boxed stay in
  // resolved.held.
  if (auto attrs = request.find("attrs"); attrs != request.end()) {
    std::vector<objc::Dictionary::Entry> entries;
    for (const auto& [key, value] : attrs->items()) {
      objc::Id boxed = boxAttribute(value, refusal, resolved.held);
      if (!refusal.empty()) return std::nullopt;
      entries.emplace_back(key, std::move(boxed));
    }
    resolved.attrs = std::make_shared<objc::Dictionary>(std::move(entries));
  }
  return resolved;
}

ns::Result<void> HostVideoEditor::play(const Json& request, PageBridge& bridge) {
  // Names are checked before anything resolves, so an unknown name such as "minDuraton" fails the
  // line with a nearest-name hint instead of answering the callback.
  if (auto attrs = request.find("attrs"); attrs != request.end()) {
    const std::vector<std::string> names(std::begin(MZVideoEditAttributeNames),
                                         std::end(MZVideoEditAttributeNames));
    for (const auto& [name, value] : attrs->items()) {
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      // A misspelt attribute would otherwise leave its setting quietly at the default.
      return omvi::bridge::lineError("\"attrs\" has no attribute " + Json(name).dump() +
                                     omvi::bridge::nearestHint(name, names));
    }
  }
  std::string refusal;
  auto resolved = resolve(request, bridge, refusal);
  if (!resolved) {
    // A refused path still counts as a played line: the refusal goes to the page as status 2, code
    // -1, with the reason as message.
    bridge.answer(request.at("callback").get<std::string>(),
                  Json{{"status", 2}, {"message", {{"code", -1}, {"message", refusal}}}});
    return {};
  }
  open(*resolved, bridge);
  return {};
}

}  // namespace omvi::host
