/*
 * Keeps the simulated photo library as a SQLite database at Media/PhotoData/Photos.sqlite under
 * the process home directory, with each item's file under Media/DCIM/100APPLE named by its uuid.
 * The public methods that touch the database take mutex_ and call openIfNeeded, which reopens it
 * whenever the home directory has changed; when it cannot be opened, reads come back empty and
 * writes fail. probeMedia classifies a file as picture, video or sound without the lock, addFile
 * copies or moves it into the library and inserts its row, and seed builds items and albums from a
 * folder tree into an empty library.
 */
#include "platform/photos/LibraryStore.h"
#include "platform/foundation/Json.h"

#include <libexif/exif-data.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetTrack.h"
#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/HeifCodec.h"
#include "platform/graphics/ImageSource.h"

namespace ph {
namespace {

namespace fs = std::filesystem;

// Run at each open; IF NOT EXISTS makes it harmless on an existing database. album_assets' key
// lets an item be in an album once, position orders it there, and counters keeps named sequence
// numbers such as the camera's.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS assets (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT UNIQUE NOT NULL, file TEXT NOT NULL,
  filename TEXT NOT NULL, uti TEXT NOT NULL, mediaType INTEGER NOT NULL,
  mediaSubtypes INTEGER NOT NULL, pixelWidth INTEGER NOT NULL, pixelHeight INTEGER NOT NULL,
  duration REAL NOT NULL, creationDate REAL NOT NULL, modificationDate REAL NOT NULL,
  hidden INTEGER NOT NULL DEFAULT 0, trashed INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS albums (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT UNIQUE NOT NULL, title TEXT NOT NULL,
  folder INTEGER NOT NULL, parent INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS album_assets (
  album INTEGER NOT NULL, asset INTEGER NOT NULL, position INTEGER NOT NULL,
  PRIMARY KEY (album, asset));
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql";

// One prepared statement, finalised when it goes.
class Statement {
 public:
  // When preparation fails, sqlite3_prepare_v2 leaves statement_ null, and row and run then return
  // false, so a bad query reads as no rows or a failed write.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value) {
    // Parameter indexes start at 1, as SQLite counts them; each bind returns the statement so
    // binds chain.
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  Statement& bind(int index, double value) {
    sqlite3_bind_double(statement_, index, value);
    return *this;
  }
  Statement& bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go before the statement
    // steps.
    sqlite3_bind_text(statement_, index, value.c_str(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  // row steps once per call and is true while a row is ready; run expects a statement that
  // finishes in one step, such as an insert.
  bool row() { return statement_ && sqlite3_step(statement_) == SQLITE_ROW; }
  bool run() { return statement_ && sqlite3_step(statement_) == SQLITE_DONE; }
  std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
  double real(int column) { return sqlite3_column_double(statement_, column); }
  // Column indexes start at 0; a NULL column reads as an empty string.
  std::string text(int column) {
    auto p = sqlite3_column_text(statement_, column);
    return p ? reinterpret_cast<const char*>(p) : "";
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// The order here must match the column indexes readAsset reads.
constexpr const char* kAssetColumns =
    "id, uuid, file, filename, uti, mediaType, mediaSubtypes, pixelWidth, pixelHeight, duration, "
    "creationDate, modificationDate, hidden, trashed";

// Reads the current row of a statement that selected kAssetColumns; the integers stored for the
// enums are cast back to their types.
AssetRecord readAsset(Statement& s) {
  AssetRecord r;
  r.id = s.integer(0);
  r.uuid = s.text(1);
  r.file = s.text(2);
  r.filename = s.text(3);
  r.uniformTypeIdentifier = s.text(4);
  r.mediaType = static_cast<AssetMediaType>(s.integer(5));
  r.mediaSubtypes = static_cast<AssetMediaSubtypes>(s.integer(6));
  r.pixelWidth = static_cast<int>(s.integer(7));
  r.pixelHeight = static_cast<int>(s.integer(8));
  r.duration = s.real(9);
  r.creationDate = s.real(10);
  r.modificationDate = s.real(11);
  r.hidden = s.integer(12) != 0;
  r.trashed = s.integer(13) != 0;
  return r;
}

// Lowers ASCII letters byte by byte; going through unsigned char keeps std::tolower defined for
// bytes above 127.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Seconds with the nanoseconds as a fraction, e.g. 10 s and 250000000 ns give 10.25; 0 when stat
// fails.
double modificationTime(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

// "YYYY:MM:DD HH:MM:SS" of the EXIF date the picture was taken, read as UTC (EXIF keeps no zone).
// HEIF and HEIC keep it in an EXIF block of the primary image, JPEG in its APP1 segment.
std::optional<double> exifDate(const fs::path& path, const cg::ImageSource& source) {
  std::vector<unsigned char> head;
  if (const auto& heif = source.heifContainer()) {
    // Read from the boxes already parsed: the EXIF item's bytes alone.
    head = cg::HeifCodec::exifData(*heif);
    if (head.empty()) return std::nullopt;
  } else {
    std::ifstream in(path, std::ios::binary);
    // A JPEG's EXIF is looked for in its first 256 KiB only; a shorter file keeps the bytes gcount
    // reports.
    head.resize(256 * 1024);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    // A file that does not start with the JPEG start-of-image bytes FF D8 gives no date.
    if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
  }
  // The ExifData is released by exif_data_unref below on every path past this check.
  ExifData* exif = exif_data_new_from_data(head.data(), static_cast<unsigned>(head.size()));
  if (!exif) return std::nullopt;
  std::optional<double> result;
  // DateTimeOriginal is preferred; DateTime is the fallback.
  ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_DATE_TIME_ORIGINAL);
  if (!entry) entry = exif_data_get_entry(exif, EXIF_TAG_DATE_TIME);
  if (entry) {
    char value[64] = {};
    exif_entry_get_value(entry, value, sizeof value);
    std::tm tm{};
    // All six fields must parse and the year be 1970 or later, otherwise there is no date and
    // probeMedia falls back to the file time; std::tm counts years from 1900 and months from 0,
    // hence the two adjustments, and timegm reads the fields as UTC.
    if (std::sscanf(value, "%d:%d:%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) == 6 &&
        tm.tm_year >= 1970) {
      tm.tm_year -= 1900;
      tm.tm_mon -= 1;
      result = static_cast<double>(timegm(&tm));
    }
  }
  exif_data_unref(exif);
  return result;
}

// The extension is matched without regard to case, so .MOV counts as .mov; any other extension
// gets the generic movie type.
std::string movieType(const fs::path& path) {
  std::string ext = lower(path.extension().string());
  if (ext == ".mov" || ext == ".qt") return "com.apple.quicktime-movie";
  if (ext == ".mp4" || ext == ".m4v") return "public.mpeg-4";
  return "public.movie";
}

// Same matching as movieType; unknown extensions get the generic audio type.
std::string soundType(const fs::path& path) {
  std::string ext = lower(path.extension().string());
  if (ext == ".mp3") return "public.mp3";
  if (ext == ".m4a") return "com.apple.m4a-audio";
  if (ext == ".wav") return "com.microsoft.waveform-audio";
  return "public.audio";
}

}  // namespace

LibraryStore& LibraryStore::shared() {
  // Created once and never destroyed; the reset hook closes the database under the lock, and the
  // next call reopens it for the home directory current then.
  static LibraryStore* store = [] {
    auto* s = new LibraryStore;
    base::ProcessState::addResetHook("ph.LibraryStore", [s] {
      base::MutexLock lock(s->mutex_);
      s->close();
    });
    return s;
  }();
  return *store;
}

LibraryStore::~LibraryStore() { close(); }

// Callers hold mutex_, the destructor excepted; clearing home_ makes the next openIfNeeded open
// again.
void LibraryStore::close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  home_.clear();
}

fs::path LibraryStore::folder() const { return base::ProcessState::homeDirectory() / "Media"; }

fs::path LibraryStore::pathOf(const AssetRecord& record) const { return folder() / record.file; }

// Returns at once when already open for the current home. Directory creation errors are ignored; a
// failed open leaves db_ null, which every caller checks.
void LibraryStore::openIfNeeded() {
  fs::path home = base::ProcessState::homeDirectory();
  if (db_ && home == home_) return;
  close();
  home_ = home;
  std::error_code ec;
  fs::create_directories(folder() / "PhotoData", ec);
  fs::create_directories(folder() / "DCIM" / "100APPLE", ec);
  if (sqlite3_open((folder() / "PhotoData" / "Photos.sqlite").c_str(), &db_) != SQLITE_OK) {
    close();
    return;
  }
  // A statement waits up to two seconds for a locked database before failing with SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 2000);
  sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
}

// Ordered by creation date, with the row id breaking ties so equal dates keep insertion order;
// hidden and trashed rows are included.
std::vector<AssetRecord> LibraryStore::assets() {
  base::MutexLock lock(mutex_);
  openIfNeeded();
  std::vector<AssetRecord> out;
  if (!db_) return out;
  std::string sql =
      std::string("SELECT ") + kAssetColumns + " FROM assets ORDER BY creationDate, id";
  Statement s(db_, sql.c_str());
  while (s.row()) out.push_back(readAsset(s));
  return out;
}

std::optional<AssetRecord> LibraryStore::assetWithLocalIdentifier(const std::string& identifier) {
  // Only the text before the first '/' is matched against uuid, so "U/x" and "U" find the same
  // item; an identifier without '/' is used whole. The split happens before the lock is taken.
  auto slash = identifier.find('/');
  std::string uuid = identifier.substr(0, slash);
  base::MutexLock lock(mutex_);
  openIfNeeded();
  if (!db_) return std::nullopt;
  std::string sql = std::string("SELECT ") + kAssetColumns + " FROM assets WHERE uuid = ?";
  Statement s(db_, sql.c_str());
  s.bind(1, uuid);
  if (!s.row()) return std::nullopt;
  return readAsset(s);
}

std::vector<AlbumRecord> LibraryStore::albums() {
  base::MutexLock lock(mutex_);
  openIfNeeded();
  std::vector<AlbumRecord> out;
  if (!db_) return out;
  // index maps an album id to its place in out, so the second query can append memberships in
  // position order; memberships of albums not found are skipped.
  std::map<std::int64_t, std::size_t> index;
  {
    Statement s(db_, "SELECT id, uuid, title, folder, parent FROM albums ORDER BY id");
    while (s.row()) {
      AlbumRecord a;
      a.id = s.integer(0);
      a.uuid = s.text(1);
      a.title = s.text(2);
      a.folder = s.integer(3) != 0;
      a.parent = s.integer(4);
      index[a.id] = out.size();
      out.push_back(std::move(a));
    }
  }
  Statement s(db_, "SELECT album, asset FROM album_assets ORDER BY album, position");
  while (s.row()) {
    auto it = index.find(s.integer(0));
    if (it != index.end()) out[it->second].assets.push_back(s.integer(1));
  }
  return out;
}

bool LibraryStore::isEmpty() {
  base::MutexLock lock(mutex_);
  openIfNeeded();
  if (!db_) return true;
  // One query counts items and albums together; a library that cannot be opened, or a failed
  // count, counts as empty.
  Statement a(db_, "SELECT (SELECT COUNT(*) FROM assets) + (SELECT COUNT(*) FROM albums)");
  return !a.row() || a.integer(0) == 0;
}

// Runs without the lock, reading only the file. A file is a picture when the image decoder sees
// positive dimensions; otherwise it is probed as a movie or sound.
std::optional<MediaInfo> LibraryStore::probeMedia(const fs::path& path) {
  MediaInfo info;
  if (auto source = cg::ImageSource::createWithFile(path)) {
    auto props = source->propertiesAtIndex(0);
    if (props.pixelWidth > 0 && props.pixelHeight > 0) {
      // EXIF orientations 5 to 8 turn the picture a quarter turn, so width and height swap:
      // 4032×3024 with orientation 6 is recorded as 3024×4032.
      bool sideways = props.orientation >= 5 && props.orientation <= 8;
      info.mediaType = AssetMediaType::Image;
      info.uniformTypeIdentifier = std::string(source->type());
      info.pixelWidth = sideways ? props.pixelHeight : props.pixelWidth;
      info.pixelHeight = sideways ? props.pixelWidth : props.pixelHeight;
      auto taken = exifDate(path, *source);
      // datedByContents tells whether the date came from EXIF rather than from the file time.
      info.datedByContents = taken.has_value();
      info.creationDate = taken.value_or(modificationTime(path));
      return info;
    }
  }
  auto asset = av::Asset::assetWithPath(path);
  // A file whose tracks cannot be read is neither movie nor sound.
  if (asset->statusOfValueForKey(av::kAssetKeyTracks) == av::KeyValueStatus::Failed) {
    return std::nullopt;
  }
  auto tracks = asset->tracks();
  if (tracks.empty()) return std::nullopt;
  info.duration = asset->duration().seconds();
  // Movies and sounds are dated by the file's modification time only.
  info.creationDate = modificationTime(path);
  auto video = asset->tracksWithMediaType(av::kMediaTypeVideo);
  if (!video.empty()) {
    // Only the first video track decides the size and frame rate.
    const auto& track = *video.front();
    cg::AffineTransform t = track.preferredTransform();
    cg::Size natural = track.naturalSize();
    // A preferred transform whose a and d are both near zero is a quarter turn, so the natural
    // size swaps: 1920×1080 with a=0, b=1, c=-1, d=0 becomes 1080×1920.
    bool sideways = std::abs(t.a) < 0.5 && std::abs(t.d) < 0.5;
    info.mediaType = AssetMediaType::Video;
    info.uniformTypeIdentifier = movieType(path);
    info.pixelWidth = static_cast<int>(sideways ? natural.height : natural.width);
    info.pixelHeight = static_cast<int>(sideways ? natural.width : natural.height);
    // Half a frame of tolerance, so a nominal 119.5 fps or more marks the high-frame-rate subtype.
    if (track.nominalFrameRate() >= 120 - 0.5) {
      info.mediaSubtypes |= kAssetMediaSubtypeVideoHighFrameRate;
    }
    return info;
  }
  // A file with no video track but an audio track is a sound; its size and subtypes stay at their
  // defaults.
  if (!asset->tracksWithMediaType(av::kMediaTypeAudio).empty()) {
    info.mediaType = AssetMediaType::Audio;
    info.uniformTypeIdentifier = soundType(path);
    return info;
  }
  return std::nullopt;
}

// The counter is read and written back under mutex_, so numbers come out in sequence: a fresh
// library gives 1 and "IMG_0001.jpg" for extension "jpg". The name wraps at 10000, which names
// IMG_0000; without a database nothing is kept and every name uses 1.
std::string LibraryStore::nextCameraFilename(const std::string& extension) {
  base::MutexLock lock(mutex_);
  openIfNeeded();
  std::int64_t number = 1;
  if (db_) {
    Statement read(db_, "SELECT value FROM counters WHERE name = 'camera'");
    if (read.row()) number = read.integer(0) + 1;
    Statement write(db_, "INSERT OR REPLACE INTO counters (name, value) VALUES ('camera', ?)");
    write.bind(1, number).run();
  }
  char name[64];
  std::snprintf(name, sizeof name, "IMG_%04lld.%s", static_cast<long long>(number % 10000),
                extension.c_str());
  return name;
}

ns::Result<AssetRecord> LibraryStore::addFile(const fs::path& source, bool move,
                                              std::optional<std::string> filename,
                                              std::optional<double> creationDate,
                                              std::optional<std::string> uuid, bool hidden) {
  // Probing happens before the lock; a file that is neither picture, video nor sound fails with
  // the invalid-resource error and nothing is copied.
  auto info = probeMedia(source);
  if (!info) {
    return ns::Error(kPhotosErrorDomain, kPhotosErrorInvalidResource,
                     Json{{ns::kLocalizedDescriptionKey,
                           "The operation couldn't be completed. "
                           "(PHPhotosErrorDomain error 3302.)"}});
  }
  AssetRecord record;
  // The stored file is named by the uuid, not by the file name, so items named alike never
  // collide: a.jpg becomes DCIM/100APPLE/<uuid>.jpg. A source without an extension borrows the one
  // of `filename`.
  record.uuid = uuid.value_or(ns::Uuid::create().uuidString());
  record.filename = filename.value_or(source.filename().string());
  std::string ext = source.extension().string();
  if (ext.empty()) ext = fs::path(record.filename).extension().string();
  record.file = "DCIM/100APPLE/" + record.uuid + ext;
  record.uniformTypeIdentifier = info->uniformTypeIdentifier;
  record.mediaType = info->mediaType;
  record.mediaSubtypes = info->mediaSubtypes;
  record.pixelWidth = info->pixelWidth;
  record.pixelHeight = info->pixelHeight;
  record.duration = info->duration;
  // A creation date from the caller wins over the probed one; the modification date is the wall
  // clock at the time of adding.
  record.creationDate = creationDate.value_or(info->creationDate);
  record.hidden = hidden;
  record.modificationDate =
      std::chrono::duration<double>(base::Clock::wallNow().time_since_epoch()).count();

  base::MutexLock lock(mutex_);
  openIfNeeded();
  if (!db_) {
    return ns::Error(kPhotosErrorDomain, -1,
                     Json{{ns::kLocalizedDescriptionKey, "The photo library cannot be opened"}});
  }
  fs::path target = folder() / record.file;
  std::error_code ec;
  if (move) {
    fs::rename(source, target, ec);
    if (ec) {
      // Across file systems a move is a copy and a removal.
      ec.clear();
      fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
      if (!ec) fs::remove(source, ec);
    }
  } else {
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  }
  if (ec) {
    // A copy cut short leaves nothing half written in the library's folder.
    std::error_code removed;
    // When a move has already removed the source, the target holds the only copy and is kept;
    // otherwise the target is removed.
    if (!move || fs::exists(source, removed)) fs::remove(target, removed);
    return ns::Error(ns::kCocoaErrorDomain, ns::kFileWriteUnknownError,
                     Json{{ns::kLocalizedDescriptionKey, ec.message()}});
  }
  Statement s(
      db_,
      "INSERT INTO assets (uuid, file, filename, uti, mediaType, mediaSubtypes, pixelWidth, "
      "pixelHeight, duration, creationDate, modificationDate, hidden) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  s.bind(1, record.uuid)
      .bind(2, record.file)
      .bind(3, record.filename)
      .bind(4, record.uniformTypeIdentifier)
      .bind(5, static_cast<std::int64_t>(record.mediaType))
      .bind(6, static_cast<std::int64_t>(record.mediaSubtypes))
      .bind(7, static_cast<std::int64_t>(record.pixelWidth))
      .bind(8, static_cast<std::int64_t>(record.pixelHeight))
      .bind(9, record.duration)
      .bind(10, record.creationDate)
      .bind(11, record.modificationDate)
      .bind(12, static_cast<std::int64_t>(hidden ? 1 : 0));
  if (!s.run()) {
    // A failed insert removes the file just placed, so no file stays in the folder without a row.
    fs::remove(target, ec);
    return ns::Error(kPhotosErrorDomain, -1,
                     Json{{ns::kLocalizedDescriptionKey, sqlite3_errmsg(db_)}});
  }
  // Read under the same lock as the insert, so this is this insert's row id.
  record.id = sqlite3_last_insert_rowid(db_);
  return record;
}

// Returns the new album's id, or 0 when the library cannot be opened or the insert fails; seed
// passes parent 0 for a top-level album.
std::int64_t LibraryStore::addAlbum(const std::string& title, bool folder, std::int64_t parent) {
  base::MutexLock lock(mutex_);
  openIfNeeded();
  if (!db_) return 0;
  Statement s(db_, "INSERT INTO albums (uuid, title, folder, parent) VALUES (?, ?, ?, ?)");
  s.bind(1, ns::Uuid::create().uuidString())
      .bind(2, title)
      .bind(3, static_cast<std::int64_t>(folder ? 1 : 0))
      .bind(4, parent);
  return s.run() ? sqlite3_last_insert_rowid(db_) : 0;
}

void LibraryStore::addToAlbum(std::int64_t album, std::int64_t asset) {
  base::MutexLock lock(mutex_);
  openIfNeeded();
  if (!db_) return;
  // position is the album's count of memberships before this one, so items append in the order
  // added: the third item gets 2. INSERT OR IGNORE leaves an item already in the album at its
  // first position.
  Statement s(db_,
              "INSERT OR IGNORE INTO album_assets (album, asset, position) VALUES (?, ?, "
              "(SELECT COUNT(*) FROM album_assets WHERE album = ?))");
  s.bind(1, album).bind(2, asset).bind(3, album).run();
}

int LibraryStore::seed(const fs::path& directory) {
  // Adds nothing and returns 0 unless the library holds no items and no albums; otherwise returns
  // how many files were added. Names starting with '.' are skipped, and each level is taken in
  // file-name order.
  if (!isEmpty()) return 0;
  auto sorted = [](const fs::path& dir) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      if (e.path().filename().string().starts_with(".")) continue;
      entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return a.path().filename() < b.path().filename();
    });
    return entries;
  };
  int added = 0;
  auto addFiles = [&](const fs::path& dir, std::int64_t album) {
    for (const auto& e : sorted(dir)) {
      if (!e.is_regular_file()) continue;
      // Files are copied, not moved; one that addFile rejects is skipped without stopping the
      // seed, and album 0 leaves the top-level files in no album.
      auto record = addFile(e.path(), false, std::nullopt, std::nullopt);
      if (!record) continue;
      ++added;
      if (album) addToAlbum(album, record->id);
    }
  };
  addFiles(directory, 0);
  for (const auto& sub : sorted(directory)) {
    if (!sub.is_directory()) continue;
    std::string title = sub.path().filename().string();
    bool hasFiles = false;
    bool hasFolders = false;
    for (const auto& e : sorted(sub.path())) {
      hasFiles |= e.is_regular_file();
      hasFolders |= e.is_directory();
    }
    // A subfolder with files, or an empty one, becomes an album of its files; one with subfolders
    // also becomes a folder album of the same title holding an album per subfolder. Deeper levels
    // are not read: seed/Trips/Beach/a.jpg puts a.jpg in album Beach inside folder Trips.
    if (hasFiles || !hasFolders) addFiles(sub.path(), addAlbum(title, false, 0));
    if (!hasFolders) continue;
    std::int64_t folder = addAlbum(title, true, 0);
    for (const auto& inner : sorted(sub.path())) {
      if (inner.is_directory()) {
        addFiles(inner.path(), addAlbum(inner.path().filename().string(), false, folder));
      }
    }
  }
  return added;
}

}  // namespace ph
