#include "platform/mediaplayer/MediaLibrary.h"

#include <system_error>

#include "platform/avfoundation/Asset.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/SimulationError.h"
#include "platform/foundation/Url.h"

namespace fs = std::filesystem;

namespace mp {
namespace {

std::string assetURLText(std::size_t id) {
  return std::string(MediaLibrary::kScheme) + "://item?id=" + std::to_string(id);
}

// The id in "media-library://item?id=N", if the URL is one.
std::optional<std::size_t> idOf(const ns::Url& url) {
  if (url.scheme() != MediaLibrary::kScheme || url.host() != std::optional<std::string>("item") ||
      !url.query() || url.query()->rfind("id=", 0) != 0) {
    return std::nullopt;
  }
  const std::string digits = url.query()->substr(3);
  // At most nine digits keeps stoul within even a 32-bit unsigned long. Only digits may appear,
  // since stoul would also accept leading spaces or a sign. A bare "id=" fails here.
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(std::stoul(digits));
}

}  // namespace

MediaLibrary::MediaLibrary() {
  // The lambdas call shared() when they run, after this constructor is done, so they reach this
  // same single instance.
  av::Asset::setURLResolver(kScheme,
                            [](const ns::Url& url) { return shared().fileForAssetURL(url); });
  base::ProcessState::addResetHook("mp.MediaLibrary", [] { shared().setEntries({}); });
}

MediaLibrary& MediaLibrary::shared() {
  static MediaLibrary library;
  return library;
}

void MediaLibrary::setEntries(std::vector<Entry> entries) {
  base::MutexLock lock(mutex_);
  entries_ = std::move(entries);
}

ns::Result<void> MediaLibrary::setEntriesFromJson(const Json& list, const fs::path& base) {
  if (!list.is_array()) {
    return ns::simulationError("\"musicLibrary\" is a list of {\"title\", \"file\"}");
  }
  // Entries are built in a local list and installed only after every item passes, so any failure
  // leaves the library as it was.
  std::vector<Entry> entries;
  for (const auto& item : list) {
    if (!item.is_object() || !item.contains("title") || !item["title"].is_string()) {
      return ns::simulationError("every \"musicLibrary\" entry has a \"title\" text");
    }
    Entry entry{item["title"].get<std::string>(), std::nullopt};
    if (auto file = item.find("file"); file != item.end()) {
      if (!file->is_string() || file->get_ref<const std::string&>().empty()) {
        return ns::simulationError("a \"musicLibrary\" \"file\" is a path");
      }
      fs::path path = file->get<std::string>();
      if (path.is_relative()) path = base / path;
      std::error_code ec;
      if (!fs::is_regular_file(path, ec)) {
        return ns::simulationError("music library file " + path.string() + " does not exist");
      }
      // Stored absolute and lexically normalised, so two spellings of one path, such as "a/./b"
      // and "a/b", compare equal in items() and share one URL.
      entry.file = fs::absolute(path, ec).lexically_normal();
    }
    entries.push_back(std::move(entry));
  }
  setEntries(std::move(entries));
  return {};
}

std::vector<std::shared_ptr<MediaItem>> MediaLibrary::items() const {
  base::MutexLock lock(mutex_);
  std::vector<std::shared_ptr<MediaItem>> items;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::optional<ns::Url> url;
    if (entries_[i].file) {
      // Songs of one file share the id of its first entry.
      std::size_t id = i;
      for (std::size_t j = 0; j < i; ++j) {
        if (entries_[j].file == entries_[i].file) {
          id = j;
          break;
        }
      }
      url = ns::Url::urlWithString(assetURLText(id + 1));
    }
    items.push_back(std::make_shared<MediaItem>(entries_[i].title, std::move(url)));
  }
  return items;
}

std::optional<fs::path> MediaLibrary::fileForAssetURL(const ns::Url& url) const {
  auto id = idOf(url);
  base::MutexLock lock(mutex_);
  // Id 0 and ids past the end give nothing. An id handed out before setEntries replaced the list
  // resolves against the new list.
  if (!id || *id == 0 || *id > entries_.size()) return std::nullopt;
  return entries_[*id - 1].file;
}

}  // namespace mp
