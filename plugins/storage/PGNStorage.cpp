/*
 * Serves the page's key-value storage from the store named by the app's id. onAppStarted sets that
 * domain under the mutex, roots the store in the app's data folder and imports a legacy property
 * list or, failing that, a legacy encrypted archive; onAppClose serialises the store. Page calls
 * arrive three ways: synchronous operations answering a text, SyncexecMethod dispatching by name
 * to the JSNStorage_ inner methods, and Async operations answering through the callback in
 * argument 0. Every operation asks getStorage afresh with the current domain.
 */
#include "plugins/storage/PGNStorage.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/String.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/PGMethod.h"
#include "runtime/kit/AES.h"
#include "runtime/kit/Storage.h"
#include "runtime/kit/StorageManager.h"

namespace {

// The single error code and message every Async failure answers with.
constexpr long kFailedCode = -1;
constexpr const char* kFailedMessage = "failed";

// A call with fewer arguments than its operation reads is refused: the page hears why on
// standard error as well as through the error.
bool storageCallTooShort(const PGMethod& command, std::size_t needed,
                         std::initializer_list<std::string_view> names) {
  // Names start at argument 1, because argument 0 is the callback. For setItemAsync (needs 3,
  // names "key", "value"): 2 given warns about "value", 1 given warns about "key", and 0 given
  // warns about "argument".
  const std::size_t given = command.arguments().size();
  if (given >= needed) return false;
  const std::string_view name = given >= 1 && given - 1 < names.size()
                                    ? *(names.begin() + static_cast<std::ptrdiff_t>(given - 1))
                                    : std::string_view("argument");
  command.warnArgument(given, name,
                       "is missing: the operation takes " + std::to_string(needed) +
                           " arguments, and a call with fewer answers -1 and does nothing");
  return true;
}
// The synchronous getItem prefixes a found value with this, so the page can tell stored text from
// the "null:" answer for a missing one.
constexpr const char* kStringPrefix = "string:";
constexpr const char* kNullAnswer = "null:";

// Wraps an answer text in a string object, the return type of the synchronous operations.
objc::Id text(std::string answer) { return std::make_shared<objc::String>(std::move(answer)); }

// The index argument of key:: a number (a fraction is cut off) or a text read as a number; 0
// without arguments; nothing for any other value.
std::optional<long long> indexArgument(const Json& arguments) {
  // A non-array or empty argument list means index 0.
  if (!arguments.is_array() || arguments.empty()) return 0;
  const Json& index = arguments[0];
  // A text as the device's intValue reads it, within 32 bits.
  if (index.is_string()) return omvi::core::Argument::deviceInteger<int>(index);
  // Other values are read as a 64-bit number; a value deviceInteger refuses gives nothing, and key
  // then answers null.
  return omvi::core::Argument::deviceInteger<long long>(index);
}

// Only string values are kept; entries of any other type are dropped without notice.
std::vector<std::pair<std::string, std::string>> textEntries(const Json& dictionary) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [key, value] : dictionary.items()) {
    if (value.is_string()) entries.emplace_back(key, value.get<std::string>());
  }
  return entries;
}

bool existsAtPath(const std::string& path) {
  std::error_code ec;
  // symlink_status counts a dangling link as present. An error leaves a status that exists reads
  // as false, rather than throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

// Read under the mutex because onAppStarted writes it; the caller gets a copy.
std::string PGNStorage::domain() const {
  base::MutexLock lock(mutex_);
  return domain_;
}

std::shared_ptr<omvi::kit::Storage> PGNStorage::getStorage() const {
  return StorageManager::storageWithDomain(domain());
}

std::string PGNStorage::dataPath() const {
  auto app = appContext();
  // Without an app the path is empty, which migrateStorage and getStorageFilePath treat as having
  // no folder.
  return app ? app->appInfo()->dataPath() : std::string();
}

std::string PGNStorage::getStorageFilePath() const {
  const std::string folder = dataPath();
  // An empty folder stays empty instead of becoming a bare relative file name.
  return folder.empty() ? folder : (std::filesystem::path(folder) / kLegacyArchiveName).string();
}

// A non-empty text under the Info dictionary key wins; an empty or non-text entry falls back to
// the built-in key.
std::string PGNStorage::getAESKey() const {
  const Json configured = ns::Bundle::mainBundle()->objectForInfoDictionaryKey(kAESKeyInfoKey);
  if (configured.is_string() && !configured.get<std::string>().empty()) {
    return configured.get<std::string>();
  }
  return kDefaultAESKey;
}

// Hooks.

void PGNStorage::onAppStarted(const Json&) {
  auto app = appContext();
  // The app id is the storage domain; it is empty without an app.
  std::string domain = app ? app->appInfo()->appID() : std::string();
  {
    base::MutexLock lock(mutex_);
    domain_ = domain;
  }
  // The store is activated and rooted before migrateStorage, which imports into it.
  auto storage = StorageManager::activeStorageWithDomain(domain);
  if (app) storage->setRootPath(app->appInfo()->dataPath());
  migrateStorage();
}

// Saves the store of the current domain.
void PGNStorage::onAppClose() { StorageManager::serializeStorageWithDomain(domain()); }

// Legacy import. A file is deleted once its entries are committed (or it is found imported
// already, or it is definitely not readable); a read error keeps it for the next start.

void PGNStorage::migrateStorage() {
  // When the property list exists, the archive is not looked at on this start; it is handled at a
  // later start, once the list is gone.
  auto storage = getStorage();
  const std::string folder = dataPath();
  if (!storage || folder.empty()) return;
  const std::string plistPath = (std::filesystem::path(folder) / kLegacyPlistName).string();
  if (existsAtPath(plistPath)) {
    importPlist(*storage, plistPath);
    return;
  }
  const std::string archivePath = getStorageFilePath();
  if (existsAtPath(archivePath)) importArchive(*storage, archivePath);
}

void PGNStorage::importPlist(omvi::kit::Storage& storage, const std::string& path) {
  // The store records each import by file name, so each legacy file is imported once.
  if (storage.wasImported(kLegacyPlistName)) {
    // Imported before: a file that cannot be removed is tried again at the next start.
    (void)ns::FileManager::removeItem(path);
    return;
  }
  auto bytes = ns::FileManager::readData(path);
  // A file that cannot be read is kept for the next start.
  if (!bytes.ok()) return;
  auto dictionary = ns::PropertyList::parse(*bytes);
  // If parsing fails or gives a non-object, the file counts as unreadable and is removed. A
  // kFailed import keeps it; any other import result removes it.
  if (dictionary && dictionary->is_object() &&
      storage.importItems(kLegacyPlistName, textEntries(*dictionary)) ==
          omvi::kit::Storage::ImportResult::kFailed) {
    return;
  }
  // The import is recorded: a file that stays is removed at the next start.
  (void)ns::FileManager::removeItem(path);
}

void PGNStorage::importArchive(omvi::kit::Storage& storage, const std::string& path) {
  if (storage.wasImported(kLegacyArchiveName)) {
    // Imported before: a file that cannot be removed is tried again at the next start.
    (void)ns::FileManager::removeItem(path);
    return;
  }
  auto bytes = ns::FileManager::readData(path);
  if (!bytes.ok()) return;
  // Decrypted with the key from getAESKey. A decryption or unarchiving failure leaves no
  // dictionary, so the file is removed as unreadable.
  auto plain = omvi::kit::AES::qn_AESDecryptWithKey(*bytes, getAESKey());
  auto dictionary = plain ? ns::KeyedUnarchiver::unarchiveObjectWithData(*plain) : std::nullopt;
  if (dictionary && dictionary->is_object() &&
      storage.importItems(kLegacyArchiveName, textEntries(*dictionary)) ==
          omvi::kit::Storage::ImportResult::kFailed) {
    return;
  }
  // The import is recorded: a file that stays is removed at the next start.
  (void)ns::FileManager::removeItem(path);
}

// Inner methods.

std::string PGNStorage::JSNStorage_getLength(const Json&) {
  auto storage = getStorage();
  // No store answers length 0.
  return resultWithInt(storage ? static_cast<long>(storage->length()) : 0);
}

std::string PGNStorage::JSNStorage_getItem(const Json& arguments) {
  // The key is argument 0; a non-text key or no store answers "null:".
  auto key = omvi::core::Argument::textAt(arguments, 0);
  auto storage = getStorage();
  if (!key || !storage) return kNullAnswer;
  auto value = storage->getItem(*key);
  return value ? kStringPrefix + *value : std::string(kNullAnswer);
}

std::string PGNStorage::JSNStorage_getItemAsync(const Json& arguments) {
  // The key is argument 1 here. The raw value is returned without the prefix, so a stored "null:"
  // reads the same as a missing value.
  auto key = omvi::core::Argument::textAt(arguments, 1);
  auto storage = getStorage();
  if (!key || !storage) return kNullAnswer;
  return storage->getItem(*key).value_or(kNullAnswer);
}

std::string PGNStorage::setItemAnswer(const Json& key, const Json& value) {
  auto storage = getStorage();
  // A non-string key or value answers false without touching the store.
  const bool stored = key.is_string() && value.is_string() && storage &&
                      storage->setItemPersistent(key.get_ref<const std::string&>(),
                                                 value.get_ref<const std::string&>());
  return resultWithBool(stored);
}

std::string PGNStorage::removeItemAnswer(const Json& key) {
  auto storage = getStorage();
  return resultWithBool(key.is_string() && storage &&
                        storage->removeItem(key.get_ref<const std::string&>()));
}

std::string PGNStorage::JSNStorage_setItem(const Json& arguments) {
  // Sync form: key and value are arguments 0 and 1. The Async inner form below reads 1 and 2, and
  // its argument 0 is not read.
  if (!arguments.is_array() || arguments.size() < 2) return resultWithBool(false);
  return setItemAnswer(arguments[0], arguments[1]);
}

std::string PGNStorage::JSNStorage_setItemAsync(const Json& arguments) {
  if (!arguments.is_array() || arguments.size() < 3) return resultWithBool(false);
  return setItemAnswer(arguments[1], arguments[2]);
}

std::string PGNStorage::JSNStorage_removeItem(const Json& arguments) {
  if (!arguments.is_array() || arguments.empty()) return resultWithBool(false);
  return removeItemAnswer(arguments[0]);
}

std::string PGNStorage::JSNStorage_removeItemASync(const Json& arguments) {
  if (!arguments.is_array() || arguments.size() < 2) return resultWithBool(false);
  return removeItemAnswer(arguments[1]);
}

std::string PGNStorage::JSNStorage_clear(const Json&) {
  auto storage = getStorage();
  return resultWithBool(storage && storage->clear());
}

std::string PGNStorage::JSNStorage_key(const Json& arguments) {
  auto storage = getStorage();
  auto index = indexArgument(arguments);
  // A missing index or a negative one answers null.
  if (!storage || !index || *index < 0) return resultWithNull();
  auto keys = storage->getAllKeys();
  // An index past the end answers null: with 3 keys, index 2 gives the third and index 3 gives
  // null.
  if (!keys || static_cast<unsigned long long>(*index) >= keys->size()) return resultWithNull();
  return resultWithString((*keys)[static_cast<std::size_t>(*index)]);
}

// Synchronous operations.

objc::Id PGNStorage::getItem(const std::shared_ptr<PGMethod>& command) {
  // Each synchronous operation wraps its inner method's answer text unchanged.
  return text(JSNStorage_getItem(command->arguments()));
}

objc::Id PGNStorage::setItem(const std::shared_ptr<PGMethod>& command) {
  return text(JSNStorage_setItem(command->arguments()));
}

objc::Id PGNStorage::removeItem(const std::shared_ptr<PGMethod>& command) {
  return text(JSNStorage_removeItem(command->arguments()));
}

objc::Id PGNStorage::clear(const std::shared_ptr<PGMethod>& command) {
  return text(JSNStorage_clear(command->arguments()));
}

objc::Id PGNStorage::key(const std::shared_ptr<PGMethod>& command) {
  return text(JSNStorage_key(command->arguments()));
}

objc::Id PGNStorage::getLength(const std::shared_ptr<PGMethod>& command) {
  return text(JSNStorage_getLength(command->arguments()));
}

objc::Id PGNStorage::getAllKeys(const std::shared_ptr<PGMethod>&) {
  auto storage = getStorage();
  auto keys = storage ? storage->getAllKeys() : std::nullopt;
  // No store, or a store that gives no key list, answers null rather than an empty array.
  if (!keys) return text(resultWithNull());
  return text(resultWithArray(Json(*keys)));
}

objc::Id PGNStorage::SyncexecMethod(const std::shared_ptr<PGMethod>& command) {
  using Inner = std::string (PGNStorage::*)(const Json&);
  // Inner selectors by full name; lookup compares exact text, so case matters ("removeItemASync"
  // with a capital S).
  static const std::pair<const char*, Inner> kInner[] = {
      {"JSNStorage_getLength:", &PGNStorage::JSNStorage_getLength},
      {"JSNStorage_getItem:", &PGNStorage::JSNStorage_getItem},
      {"JSNStorage_getItemAsync:", &PGNStorage::JSNStorage_getItemAsync},
      {"JSNStorage_setItem:", &PGNStorage::JSNStorage_setItem},
      {"JSNStorage_setItemAsync:", &PGNStorage::JSNStorage_setItemAsync},
      {"JSNStorage_removeItem:", &PGNStorage::JSNStorage_removeItem},
      {"JSNStorage_removeItemASync:", &PGNStorage::JSNStorage_removeItemASync},
      {"JSNStorage_clear:", &PGNStorage::JSNStorage_clear},
      {"JSNStorage_key:", &PGNStorage::JSNStorage_key},
  };
  const Json& arguments = command->arguments();
  // Argument 0 is the operation name; a non-text name answers nil.
  auto name = omvi::core::Argument::textAt(arguments, 0);
  if (!name) return nullptr;
  // Without an argument array the inner method gets nil ("getLength" and "clear" need none).
  static const Json kNil;
  // Argument 1 is passed on only when it is an array.
  const Json& innerArguments =
      arguments.size() >= 2 && arguments[1].is_array() ? arguments[1] : kNil;
  // "getItem" becomes "JSNStorage_getItem:"; a name with no row answers nil.
  const std::string selector = "JSNStorage_" + *name + ":";
  for (const auto& [innerName, inner] : kInner) {
    if (selector == innerName) return text((this->*inner)(innerArguments));
  }
  return nullptr;
}

// Asynchronous operations. A call too short for its operation is answered with the error and
// does nothing; so is a store that fails, never answered as a success. A call without a callback
// id is done all the same, answered nowhere.

void PGNStorage::getItemAsync(const std::shared_ptr<PGMethod>& command) {
  // The callback is taken first so every path, including refusal, answers through the same reply.
  auto reply = command->takeCallback();
  if (storageCallTooShort(*command, 2, {"key"})) {
    return toErrorCallback(std::move(reply), kFailedCode, kFailedMessage);
  }
  auto key = command->textAt(1, "key");
  auto storage = getStorage();
  // A stored "null:" is a value like any other; only a missing value fails.
  auto value = key && storage ? storage->getItem(*key) : std::nullopt;
  // A missing key, a missing store and a missing value all answer the same error.
  if (!value) return toErrorCallback(std::move(reply), kFailedCode, kFailedMessage);
  toSucessCallback_withJSON(std::move(reply), Json{{"data", *value}});
}

void PGNStorage::setItemAsync(const std::shared_ptr<PGMethod>& command) {
  const Json& arguments = command->arguments();
  auto reply = command->takeCallback();
  auto storage = getStorage();
  // A call with fewer than 3 arguments or no store answers the error before any argument is
  // indexed.
  if (storageCallTooShort(*command, 3, {"key", "value"}) || !storage) {
    return toErrorCallback(std::move(reply), kFailedCode, kFailedMessage);
  }
  const Json& key = arguments[1];
  const Json& value = arguments[2];
  // Only a store attempt that returns false answers the error; a non-string key or value skips the
  // store and is answered as a success.
  if (key.is_string() && value.is_string() &&
      !storage->setItemPersistent(key.get_ref<const std::string&>(),
                                  value.get_ref<const std::string&>())) {
    return toErrorCallback(std::move(reply), kFailedCode, kFailedMessage);
  }
  toSucessCallback_withJSON(std::move(reply), Json::object());
}

void PGNStorage::removeItemAsync(const std::shared_ptr<PGMethod>& command) {
  const Json& arguments = command->arguments();
  auto reply = command->takeCallback();
  auto storage = getStorage();
  if (storageCallTooShort(*command, 2, {"key"}) || !storage) {
    return toErrorCallback(std::move(reply), kFailedCode, kFailedMessage);
  }
  // A non-string key skips the store and is still answered as a success.
  if (arguments[1].is_string() &&
      !storage->removeItem(arguments[1].get_ref<const std::string&>())) {
    return toErrorCallback(std::move(reply), kFailedCode, kFailedMessage);
  }
  toSucessCallback_withJSON(std::move(reply), Json::object());
}

void PGNStorage::clearAsync(const std::shared_ptr<PGMethod>& command) {
  auto reply = command->takeCallback();
  auto storage = getStorage();
  // Two arguments are required although argument 1 is never read.
  if (storageCallTooShort(*command, 2, {"any value"}) || !storage || !storage->clear()) {
    return toErrorCallback(std::move(reply), kFailedCode, kFailedMessage);
  }
  toSucessCallback_withJSON(std::move(reply), Json::object());
}

void PGNStorage::getAllKeysAsync(const std::shared_ptr<PGMethod>& command) {
  auto reply = command->takeCallback();
  auto storage = getStorage();
  // A short call gives no keys, so it answers the error rather than an empty list.
  auto keys = !storageCallTooShort(*command, 2, {"any value"}) && storage ? storage->getAllKeys()
                                                                          : std::nullopt;
  if (!keys) return toErrorCallback(std::move(reply), kFailedCode, kFailedMessage);
  toSucessCallback_withJSON(std::move(reply), Json{{"keys", Json(*keys)}});
}

std::optional<std::size_t> PGNStorage::callbackArgumentIndex(const std::string& operation) const {
  // Every operation ending in "Async" names its callback in argument 0.
  if (operation.ends_with("Async")) return 0;
  return std::nullopt;
}

void PGNStorage::registerClass() {
  // Exposes the synchronous, Async and SyncexecMethod operations under their selectors.
  objc::ClassBuilder<PGNStorage>("PGNStorage")
      .superclass("PGPlugin")
      .method("getItem:", &PGNStorage::getItem)
      .method("setItem:", &PGNStorage::setItem)
      .method("removeItem:", &PGNStorage::removeItem)
      .method("clear:", &PGNStorage::clear)
      .method("key:", &PGNStorage::key)
      .method("getLength:", &PGNStorage::getLength)
      .method("getAllKeys:", &PGNStorage::getAllKeys)
      .method("getItemAsync:", &PGNStorage::getItemAsync)
      .method("setItemAsync:", &PGNStorage::setItemAsync)
      .method("removeItemAsync:", &PGNStorage::removeItemAsync)
      .method("clearAsync:", &PGNStorage::clearAsync)
      .method("getAllKeysAsync:", &PGNStorage::getAllKeysAsync)
      .method("SyncexecMethod:", &PGNStorage::SyncexecMethod)
      .registerClass();
}
