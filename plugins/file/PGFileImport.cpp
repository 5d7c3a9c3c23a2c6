// The file plug-in's document import: the system document picker over the page, and the copies
// of the picked documents, each written through a work file and renamed onto a free name of the
// place the call names (or the downloads folder).
#include <stdio.h>

#include <chrono>
#include <filesystem>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/foundation/Strings.h"
#include "platform/uikit/Device.h"
#include "plugins/file/FileCodes.h"
#include "plugins/file/PGDocument.h"
#include "plugins/file/PGFile.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PostAndReply.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/WorkFolder.h"

using namespace plugins::file;

namespace {

constexpr long kImportFailed = 10;
constexpr long kImportCancelled = 3;

const std::vector<std::string>& importedDocumentTypes() {
  static const std::vector<std::string> types = {
      "public.content",
      "public.text",
      "public.source-code",
      "public.image",
      "public.xml",
      "public.data",
      "public.audiovisual-content",
      "com.adobe.pdf",
      "com.apple.keynote.key",
      "com.microsoft.word.doc",
      "com.microsoft.excel.xls",
      "com.microsoft.powerpoint.ppt",
  };
  return types;
}

// Names and writes of imports are serialised, so that two documents of one name never take the
// same free name.
base::Mutex& importMutex() {
  static base::Mutex mutex;
  return mutex;
}

// The name an imported document is saved under: the URL's last component without percent
// escapes, and of that only what follows a decoded "/", so no name leaves the target folder.
// Nothing for a name that names no file (the default name is used).
std::optional<std::string> importedFileName(const std::string& url) {
  const auto slash = url.rfind('/');
  const std::string last = slash == std::string::npos ? url : url.substr(slash + 1);
  std::string name = ns::str::removingPercentEncoding(last).value_or(last);
  if (const auto cut = name.rfind('/'); cut != std::string::npos) name = name.substr(cut + 1);
  if (name.empty() || name == "." || name == ".." || !PTPathUtil::isPathText(name)) {
    return std::nullopt;
  }
  return name;
}

// A name for a document without one, after the wall clock.
std::string defaultImportName() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      base::Clock::wallNow().time_since_epoch())
                      .count();
  return "dowload" + std::to_string(ms) + ".unknow";
}

// The place an imported document is written to before a free name is found: under the call's
// save name when it is a writable place (a folder, ending in "/" or there already, takes the
// document's name in it), else in the downloads folder. The folders on the way are made. The
// walk's failure when the place is refused.
ns::Result<ns::RootedPlace> importPlace(const std::string& url,
                                        const std::optional<std::string>& saveName,
                                        const std::shared_ptr<omvi::core::CoreApp>& app) {
  const std::string name = importedFileName(url).value_or(defaultImportName());
  const std::string base = app ? app->appInfo()->wwwPath() + "/" : std::string();
  auto walk = [&](const std::string& text) {
    return PTPathUtil::pagePlace(text, PTPathUtil::Access::kWrite, app, ns::LastLink::kFollow,
                                 ns::MissingFolders::kCreate, base);
  };
  if (!saveName || saveName->empty()) return walk("_downloads/" + name);
  if (saveName->ends_with('/')) {
    // The folder itself is made too.
    auto folder = walk(*saveName);
    if (!folder) return folder;
    if (auto made = ns::makeFolder(*folder); !made && ns::posixCode(made.error()) != EEXIST) {
      return made.error();
    }
    return walk(*saveName + name);
  }
  auto place = walk(*saveName);
  if (!place) return place;
  if (auto st = ns::statPlace(*place); st && S_ISDIR(st->st_mode)) {
    return walk(*saveName + "/" + name);
  }
  return place;
}

// "b.txt", "b(1).txt", "b(2).txt" ... in the place's folder.
std::string candidateName(const std::string& name, int n) {
  if (n == 0) return name;
  const std::filesystem::path path(name);
  return path.stem().string() + "(" + std::to_string(n) + ")" + path.extension().string();
}

// Writes `bytes` at the first free name of the place's folder (a name taken meanwhile is never
// written over); the path of the file made.
ns::Result<std::string> writeAtFreeName(ns::RootedPlace place, const ns::Data& bytes) {
  if (place.name.empty()) return ns::posixError(EISDIR, "write");
  const std::string name = place.name;
  const std::string folder = place.relative.substr(
      0, place.relative.size() > name.size() ? place.relative.size() - name.size() : 0);
  for (int n = 0; n < PTPathUtil::kMostFreeNameCandidates; ++n) {
    place.name = candidateName(name, n);
    place.relative = folder + place.name;
    if (ns::placeExists(place)) continue;
    auto written = omvi::kit::WorkFolder::replacePlace(
        place,
        [&bytes](int fd) {
          const std::uint8_t* at = bytes.data();
          std::size_t left = bytes.size();
          while (left > 0) {
            const ssize_t w = ::write(fd, at, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            at += w;
            left -= static_cast<std::size_t>(w);
          }
          return true;
        },
        0644, RENAME_NOREPLACE);
    if (written) return place.displayPath();
    if (ns::posixCode(written.error()) != EEXIST) return written.error();
  }
  return ns::posixError(EEXIST, "write");
}

}  // namespace

void PGFile::chooseFile(const std::shared_ptr<PGMethod>& command) {
  if (!command || command->arguments().empty()) return;
  auto reply = command->takeCallback();
  // One import at a time: a call while this page's picker is up hears so at once, whatever the
  // callback ids, and the import going on keeps its state.
  if (!pendingImports_.empty()) {
    toErrorCallback(std::move(reply), kImportFailed);
    return;
  }
  if (!PGDocument::iCloudEnable()) {
    toErrorCallback(std::move(reply), kNotAuthorized);
    return;
  }
  // This call's options alone: nothing of an earlier call's reaches it.
  const Json options = command->getArgumentAtIndex(1);
  bool multiple = false;
  std::optional<std::string> saveName;
  if (options.is_object()) {
    multiple = PGPluginParamHelper::getBoolValueInDict(options, "multiple", false);
    if (auto name = PGPluginParamHelper::getStringValueInDict(options, g_slx_string_filename)) {
      if (!PTPathUtil::isPathText(*name)) {
        toErrorCallback(std::move(reply), kSyntax);
        return;
      }
      saveName = *name;
    }
  }
  auto picker = std::make_shared<ui::DocumentPickerViewController>(importedDocumentTypes(),
                                                                   ui::DocumentPickerMode::Import);
  if (ui::Device::currentDevice()->profile().majorSystemVersion() >= 11) {
    picker->setAllowsMultipleSelection(multiple);
  }
  auto self = std::static_pointer_cast<PGFile>(shared_from_this());
  picker->setDelegate(std::weak_ptr<ui::DocumentPickerDelegate>(self));
  pendingImports_[picker.get()] = PendingImport{std::move(reply), std::move(saveName)};
  presentViewController(picker, true, nullptr);
  // Refused (nothing to show it over): the call hears so instead of waiting on a picker that
  // never shows.
  if (!picker->presentingViewController()) {
    if (auto import = takePendingImport(*picker)) {
      toErrorCallback(std::move(import->reply), kImportFailed);
    }
  }
}

std::optional<PGFile::PendingImport> PGFile::takePendingImport(
    const ui::DocumentPickerViewController& controller) {
  auto it = pendingImports_.find(&controller);
  if (it == pendingImports_.end()) return std::nullopt;
  PendingImport import = std::move(it->second);
  pendingImports_.erase(it);
  return import;
}

void PGFile::documentPicker(ui::DocumentPickerViewController& controller,
                            const std::vector<std::string>& urls) {
  if (auto import = takePendingImport(controller)) {
    _downloadDocumentFileWithURLs(urls, std::move(import->reply), std::move(import->saveName));
  }
}

void PGFile::documentPicker(ui::DocumentPickerViewController& controller, const std::string& url) {
  std::optional<std::vector<std::string>> urls;
  if (!url.empty()) urls = std::vector<std::string>{url};
  if (auto import = takePendingImport(controller)) {
    _downloadDocumentFileWithURLs(urls, std::move(import->reply), std::move(import->saveName));
  }
}

void PGFile::documentPickerWasCancelled(ui::DocumentPickerViewController& controller) {
  if (auto import = takePendingImport(controller)) {
    toErrorCallback(std::move(import->reply), kImportCancelled);
  }
}

void PGFile::_downloadDocumentFileWithURLs(const std::optional<std::vector<std::string>>& urls,
                                           omvi::core::PageCallback reply,
                                           std::optional<std::string> saveName) {
  auto answer = omvi::core::answerOnMain<std::optional<Json>>(
      std::static_pointer_cast<PGFile>(shared_from_this()), std::move(reply),
      [](PGFile& self, omvi::core::PageCallback reply, std::optional<Json> files) {
        if (files) {
          self.toSucessCallback_withJSON(std::move(reply), Json{{"files", *files}});
        } else {
          self.toErrorCallback(std::move(reply), kImportFailed);
        }
      });
  if (!urls || urls->empty()) {
    std::move(answer)(std::nullopt);
    return;
  }
  // Answered at the first failure, or when every copy is made; empty once answered.
  struct Import {
    base::Mutex mutex;
    Json files GUARDED_BY(mutex) = Json::array();
    ns::OnceFunction<void(std::optional<Json>)> answer GUARDED_BY(mutex);
  };
  auto import = std::make_shared<Import>();
  {
    base::MutexLock lock(import->mutex);
    import->answer = std::move(answer);
  }
  const std::size_t total = urls->size();
  const auto app = appContext();
  dispatch::globalQueue()->async([urls = *urls, import, total, saveName, app] {
    for (const auto& url : urls) {
      PGDocument::downloadWithDocumentURL(
          url, [url, import, total, saveName, app](std::optional<ns::Data> bytes) {
            std::optional<std::string> path;
            if (bytes) {
              base::MutexLock names(importMutex());
              auto place = importPlace(url, saveName, app);
              auto written = place ? writeAtFreeName(std::move(*place), *bytes)
                                   : ns::Result<std::string>(place.error());
              if (written) path = std::move(*written);
            }
            ns::OnceFunction<void(std::optional<Json>)> answer;
            std::optional<Json> done;
            {
              base::MutexLock lock(import->mutex);
              if (!import->answer) return;
              if (path) import->files.push_back(*path);
              if (!path || import->files.size() == total) {
                answer = std::move(import->answer);
                if (path) done = import->files;
              }
            }
            if (answer) std::move(answer)(std::move(done));
          });
    }
  });
}
