/*
 * Carries remote and local notifications to the pages' listeners, keeps messages that arrive
 * before any listener in per-type caches, schedules page-made local notifications with an optional
 * icon, and runs advertising push actions. Runtime events come in through notification-centre
 * observers registered in onCreate and through the notification centre's delegate calls. Both
 * paths lead to onRevRemoteNotification or onRevLocationNotification, which package a page message
 * and hand it to tiggerJSInFrameId, or cache it when no frame took it. Process-wide facts (the
 * chosen instance, activity, counters, authorisation texts) live in one PushState behind
 * stateMutex. Listeners, caches and the pending path belong to each plug-in object.
 */
#include "plugins/push/PGPush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/base/Log.h"
#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/URLDataLoad.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/objc/Array.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Number.h"
#include "platform/objc/String.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/LocalNotification.h"
#include "platform/uikit/NavigationController.h"
#include "plugins/push/PGPushServerAct.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreCommand.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/String.h"
#include "runtime/kit/URL.h"

namespace fs = std::filesystem;

namespace {

// The runtime's boxed message back as page data.
Json unboxed(const objc::Id& value) {
  // Strings and numbers come out as their own kinds, and the Objective-C type code picks the
  // number's kind. 'B' gives a boolean and 'f' or 'd' a double. The unsigned codes give an
  // unsigned 64-bit value, so a large unsigned number keeps its size, and every other code gives a
  // signed 64-bit value.
  if (auto text = std::dynamic_pointer_cast<objc::String>(value)) return text->value();
  if (auto number = std::dynamic_pointer_cast<objc::Number>(value)) {
    switch (number->objCType()) {
      case 'B':
        return number->boolValue();
      case 'f':
      case 'd':
        return number->doubleValue();
      case 'C':
      case 'S':
      case 'I':
      case 'L':
      case 'Q':
        return number->unsignedLongLongValue();
      default:
        return number->longLongValue();
    }
  }
  // Dictionaries and arrays unbox member by member, recursively; any other object, and null,
  // becomes JSON null.
  if (auto dictionary = std::dynamic_pointer_cast<objc::Dictionary>(value)) {
    Json out = Json::object();
    for (const auto& [key, item] : dictionary->entries()) out[key] = unboxed(item);
    return out;
  }
  if (auto array = std::dynamic_pointer_cast<objc::Array>(value)) {
    Json out = Json::array();
    for (const auto& item : array->items()) out.push_back(unboxed(item));
    return out;
  }
  return Json();
}

// A notification delay no later conversion to clock ticks can overflow.
double longestDelay(double seconds) {
  // Caps the delay at the argument layer's longest span in seconds. A NaN stays NaN here, and the
  // callers' `!(delay > 0)` check then turns it into one second.
  return std::min(seconds, omvi::core::Argument::kLongestSeconds);
}

// Error code used only in the warning logged when createMessage refuses an empty notification.
constexpr long kInvalidArgumentCode = 2;

// Prefix of the identifiers of page-made local notifications; PushState's counter is appended to
// it.
constexpr const char* kLocalIdentifierPrefix = "QNPushID232";
// Fixed file name for a copied local icon, and the fallback name for a downloaded one.
constexpr const char* kLocalNotificationImage = "localNotificationImage.png";

// The bytes of an open file into a new file of the app's own at `to`.
ns::Result<void> copyOpenFile(int from, const fs::path& to) {
  // O_EXCL makes the open fail when `to` already exists, and O_NOFOLLOW when it is a symbolic
  // link. The bytes therefore only go into a file this call created, so callers remove an old copy
  // first.
  ns::FileDescriptor out(
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!out.valid()) return ns::posixError(errno, to.string());
  char buffer[16384];
  // Reads in 16 KiB blocks until end of file. A read interrupted by a signal is retried, any other
  // read or write failure returns its error, and end of file returns success.
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ns::posixError(errno, to.string());
    if (n == 0) return {};
    if (auto wrote = ns::writeAllBytes(out.get(), buffer, static_cast<std::size_t>(n)); !wrote) {
      return wrote;
    }
  }
}
// Runtime notification names posted by procressPushActions and startApp.
constexpr const char* kPushActionClicked = "SLXCoreAppPushActionClicked";
constexpr const char* kPushActionStartApp = "SLXCoreAppPushActionStartAppKey";
// Byte limit passed to loadData for an icon download.
constexpr std::uint64_t kMaxIconBytes = 10ull * 1024 * 1024;

// What all push plug-ins of the process share; touched on the main thread.
struct PushState {
  // The first plug-in whose onCreate finished. It is held weakly, so the class method `instance`
  // answers null once that plug-in is gone.
  std::weak_ptr<PGPush> instance;
  // Set together with instance, so later plug-ins never take its place, even after the first one
  // was destroyed.
  bool instanceChosen = false;
  bool clientInfoReady = false;
  // True between the app resigning active and becoming active again; it decides whether an
  // arriving message counts as a click or a receive.
  bool inactive = false;
  // Set once an advertising push action ran from a click or launch. After that, saveLocalMessage
  // runs no second action and createLocalActionMessage schedules nothing more.
  bool pushActionHandled = false;
  // Number appended to page-made identifiers; a covering message reuses the current value instead
  // of incrementing it.
  std::int32_t localCounter = 0;
  // The latest page call for each local identifier: an icon download can finish after a later
  // covering message was scheduled, and must not bring the covered one back.
  std::uint64_t localCalls = 0;
  // Maps an identifier to the call number that last claimed it.
  std::map<std::string, std::uint64_t> latestLocalCall;
  // Authorisation texts filled by refreshPushAuthored; unset until its first answer arrives.
  std::optional<std::string> status;
  std::optional<std::string> alert;
  std::optional<std::string> badge;
  std::optional<std::string> sound;
};

// One mutex guards all of PushState. It is a function-local static, so it exists before any access
// to the state.
base::Mutex& stateMutex() {
  static base::Mutex mutex;
  return mutex;
}

PushState& state() {
  static PushState s;
  // Runs once, on first use. A process reset then restores a default PushState under the mutex, so
  // the counters, the chosen instance and the authorisation texts start over.
  static const bool registered = [] {
    base::ProcessState::addResetHook("PGPush", [] {
      base::MutexLock lock(stateMutex());
      s = PushState();
    });
    return true;
  }();
  (void)registered;
  return s;
}

// Boxes a string for answers to the runtime's page calls and class methods.
objc::Id text(std::string answer) { return std::make_shared<objc::String>(std::move(answer)); }

// Unset values box as nil, so a class method answers nil before any authorisation text is known.
objc::Id textOrNil(const std::optional<std::string>& value) {
  return value ? text(*value) : nullptr;
}

std::string displayName() {
  // The app's display name from the bundle, or the empty text when it is missing or not text; it
  // is the default notification title.
  Json name = ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleDisplayName");
  return name.is_string() ? name.get<std::string>() : std::string(g_slx_string_empty);
}

// Returns a copy of `object` without `key`; the original is left as it was.
Json withoutKey(const Json& object, const char* key) {
  Json copy = object;
  copy.erase(key);
  return copy;
}

// Formats a localised text with the notification's arguments, as text only: "%@" takes the next
// argument, "%n$@" the n-th, "%%" is a percent sign; anything else stays as written, and a missing
// argument is empty.
std::string formatLocArgs(const std::string& format, const Json& args) {
  // Arguments are counted from 0. A text argument is used as it stands; any other is written as
  // compact JSON, with invalid UTF-8 replaced instead of throwing.
  auto argument = [&](std::size_t index) -> std::string {
    if (index >= args.size()) return {};
    const Json& value = args[index];
    return value.is_string() ? value.get<std::string>()
                             : value.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A lone '%' at the very end of the format is copied as it is.
    if (format[i] != '%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    if (format[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    if (format[i + 1] == '@') {
      out += argument(next++);
      ++i;
      continue;
    }
    // Reads the digits of a positional form. Once the number reaches 100000 no more digits are
    // added, so a long run of digits cannot overflow it.
    std::size_t j = i + 1;
    std::size_t position = 0;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && position < 100000) {
      position = position * 10 + static_cast<std::size_t>(format[j] - '0');
      ++j;
    }
    // Positions count from 1: with arguments ["Ann", 3], "%2$@ by %1$@" gives "3 by Ann", and "%@
    // %@" gives "Ann 3". "%0$@" and "%x" fail this test, so their '%' is copied and the rest of
    // the text follows as written.
    if (j > i + 1 && j + 1 < format.size() && format[j] == '$' && format[j + 1] == '@' &&
        position > 0) {
      out += argument(position - 1);
      i = j + 1;
      continue;
    }
    out.push_back('%');
  }
  return out;
}

// A single-quoted script literal that cannot end early, whatever the text holds.
std::string quotedLiteral(const std::string& value) {
  // Builds the body of a single-quoted script string. Backslash and both quote marks are escaped,
  // line breaks become \n and \r, and other control bytes become \x escapes.
  std::string out;
  out.reserve(value.size() + 2);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c == 0xE2 && i + 2 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(value[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(value[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(value[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // Control bytes and DEL become two lower-case hex digits, e.g. byte 0x01 as \x01.
        if (c < 0x20 || c == 0x7f) {
          static const char* digits = "0123456789abcdef";
          out += "\\x";
          out.push_back(digits[c >> 4]);
          out.push_back(digits[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

// A payload is version 2 when its version member is the number 2, or a text whose leading integer
// is 2 such as "2" or "2.0". A member of any other type, or no member at all, is not version 2.
bool omvipush20(const Json& payload) {
  if (!payload.is_object()) return false;
  auto it = payload.find(g_slx_string_omvipush_version);
  if (it == payload.end()) return false;
  if (it->is_number()) return omvi::core::Argument::integer<long long>(*it) == 2;
  if (it->is_string()) return std::atoll(it->get<std::string>().c_str()) == 2;
  return false;
}

bool omvipush20ForceNotification(const Json& payload) {
  if (!payload.is_object()) return false;
  // The version is read as text first, then replaced by the number's integer form when it is a
  // number, so 2 and "2" both pass. Only then is force_notification read, false when absent.
  std::string version = PGPluginParamHelper::getStringValueInDict(
      payload, g_slx_string_omvipush_version, std::string());
  if (auto v = payload.find(g_slx_string_omvipush_version); v != payload.end() && v->is_number()) {
    version = std::to_string(omvi::core::Argument::integer<long long>(*v).value_or(0));
  }
  if (std::atoll(version.c_str()) != 2) return false;
  return PGPluginParamHelper::getBoolValueInDict(payload, "force_notification", false);
}

// Copies eight keys of userInfo over the packaged message. A key that userInfo lacks is set to
// null, so a packaged title becomes null when userInfo carries no title.
Json buildForceNotificationPayload(const Json& message, const Json& userInfo) {
  Json copy = message;
  for (const char* key :
       {g_slx_string_aps, g_slx_string_content, g_slx_string_type, g_slx_string_title,
        g_slx_string_omvipush_version, "force_notification", "path", g_slx_string_payload}) {
    auto it = userInfo.find(key);
    copy[key] = it == userInfo.end() ? Json() : *it;
  }
  return copy;
}

const Json& userInfoOf(const PGPush::LocalMessage& n) {
  // A static null, so a message with neither form still yields a reference that outlives the call.
  static const Json kNull;
  if (n.content) return n.content->userInfo;
  if (n.legacy) return n.legacy->userInfo();
  return kNull;
}

std::string categoryOf(const PGPush::LocalMessage& n) {
  if (n.content) return n.content->categoryIdentifier;
  if (n.legacy) return n.legacy->category();
  return {};
}

// The action payload of a legacy-style action notification: user info {"payload": {...,
// "pushAction": adpushaction}}.
const Json* legacyActionPayload(const Json& userInfo) {
  // Returns a pointer into userInfo, valid only while userInfo lives. It is null unless the
  // payload member is an object whose pushAction equals the advertising action text.
  if (!userInfo.is_object()) return nullptr;
  auto payload = userInfo.find(g_slx_string_payload);
  if (payload == userInfo.end() || !payload->is_object()) return nullptr;
  auto action = payload->find("pushAction");
  if (action == payload->end() || !action->is_string() || *action != g_slx_string_adpushaction) {
    return nullptr;
  }
  return &*payload;
}

// Where a downloaded icon is kept: its own folder under Library.
fs::path iconFolder() { return base::ProcessState::homeDirectory() / "Library" / "PushIcons"; }

// The response's suggested name made safe for a path, or the default name.
std::string safeIconName(const std::string& suggested) {
  // Only the part after the last slash or backslash is kept, so "../x.png" becomes "x.png". An
  // empty name, a name starting with a dot, or one holding a NUL falls back to the fixed icon
  // name.
  std::string name = suggested;
  auto cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  if (name.empty() || name == "." || name == ".." || name.front() == '.' ||
      name.find('\0') != std::string::npos) {
    return kLocalNotificationImage;
  }
  return name;
}

}  // namespace

PGPush::PGPush() = default;

// Observers are keyed by this object, so none of them can call into it after destruction.
PGPush::~PGPush() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<PGPush> PGPush::instance() {
  base::MutexLock lock(stateMutex());
  return state().instance.lock();
}

// ---------------------------------------------------------------------------------------------
// Start and runtime events.

void PGPush::onCreate() {
  observeRuntime();
  // handleOfflineMsg_ starts true and turns false only when the app was launched by a remote
  // notification.
  handleOfflineMsg_ = true;
  auto core = SLXCore::Instance();
  const Json launch = core ? core->launchOptions() : Json::object();
  // On a launch by a remote notification, the core's stored push is cleared and the payload is
  // cached as a click, for the first click listener to take.
  if (auto remote = launch.find(ui::kApplicationLaunchOptionsRemoteNotificationKey);
      remote != launch.end()) {
    core->cmd()->setPush(Json());
    handleOfflineMsg_ = false;
    saveRemoteMessage(*remote, false);
  }
  // A launch by a legacy local notification is cached as a click too, unless it is an advertising
  // action, which runs at once instead.
  if (auto local = launch.find(ui::kApplicationLaunchOptionsLocalNotificationKey);
      local != launch.end()) {
    core->cmd()->setPush(Json());
    saveLocalMessage(LocalMessage{std::nullopt, ui::LocalNotification::fromJson(*local)}, false);
  }
  // Only the first plug-in to finish onCreate becomes the process's instance.
  base::MutexLock lock(stateMutex());
  if (!state().instanceChosen) {
    state().instanceChosen = true;
    state().instance = std::static_pointer_cast<PGPush>(shared_from_this());
  }
}

void PGPush::observeRuntime() {
  auto& center = ns::NotificationCenter::defaultCenter();
  // Each observer holds the plug-in weakly, so the notification centre never keeps it alive.
  std::weak_ptr<PGPush> weak = std::static_pointer_cast<PGPush>(shared_from_this());
  center.addObserver(
      ui::kApplicationWillResignActiveNotification,
      [weak](const ns::Notification&) {
        auto self = weak.lock();
        if (!self) return;
        self->handleOfflineMsg_ = true;
        base::MutexLock lock(stateMutex());
        state().inactive = true;
      },
      this);
  center.addObserver(
      ui::kApplicationDidBecomeActiveNotification,
      [](const ns::Notification&) {
        base::MutexLock lock(stateMutex());
        state().inactive = false;
      },
      this);
  // Local notifications reported by the runtime go to onRevLocationNotificationFromRuntime, which
  // reads the activity state itself.
  center.addObserver(
      SLXCoreAppDidRevLocalNotificationKey,
      [weak](const ns::Notification& notification) {
        if (auto self = weak.lock())
          self->onRevLocationNotificationFromRuntime(notification.object);
      },
      this);
  center.addObserver(
      SLXCoreAppDidRevApnsKey,
      [weak](const ns::Notification& notification) {
        // A remote message that arrives while inactive is delivered as a click, otherwise as a
        // receive; a missing payload object is passed on as null.
        auto self = weak.lock();
        if (!self) return;
        self->handleOfflineMsg_ = false;
        auto payload = std::static_pointer_cast<Json>(notification.object);
        bool inactive;
        {
          base::MutexLock lock(stateMutex());
          inactive = state().inactive;
        }
        self->onRevRemoteNotification(payload ? *payload : Json(), !inactive);
      },
      this);
}

void PGPush::onDestroy() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

// Listeners registered from the closing frame are dropped, its id matched case-insensitively, so
// no later delivery targets it.
void PGPush::onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  if (frame) {
    const std::string id = frame->frameID();
    std::erase_if(m_pApsListenerList, [&](const Listener& listener) {
      return ns::str::equalsIgnoringCase(listener.webviewId, id);
    });
  }
  // An in-app browser opened by a push action is dismissed along with the frame.
  if (navigationController_) webviewWillClosed(nullptr);
  PGPlugin::onAppFrameWillClose(frame);
}

bool PGPush::isPageOperation(const std::string& operation) const {
  // Pages can reach every operation except createLocalActionMessage, which the runtime calls with
  // a boxed dictionary.
  return operation != "createLocalActionMessage";
}

std::optional<std::size_t> PGPush::callbackArgumentIndex(const std::string& operation) const {
  // getClientInfoAsync names its callback in argument 0 and addEventListener in argument 1; no
  // other operation keeps a callback.
  if (operation == "getClientInfoAsync") return 0;
  if (operation == "addEventListener") return 1;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Client information.

std::shared_ptr<H5Server> PGPush::getPushServer() { return nullptr; }

void PGPush::handleRemoteNotification(const Json&) {}

bool PGPush::isClientInfoReady() {
  // clientInfoReady becomes true after a device token or a registration error, whichever comes
  // first.
  base::MutexLock lock(stateMutex());
  return state().clientInfoReady;
}

Json PGPush::getClientInfoJSObjcet() {
  auto core = SLXCore::Instance();
  std::string token;
  // Each byte of the device token becomes two lower-case hex digits, e.g. bytes 0x0A 0xFF give
  // "0aff". With no token, the token member holds the empty text.
  if (core && !core->deviceToken().empty()) {
    static const char* digits = "0123456789abcdef";
    for (auto byte : core->deviceToken()) {
      token.push_back(digits[byte >> 4]);
      token.push_back(digits[byte & 15]);
    }
  }
  return Json{{g_slx_string_token, token.empty() ? std::string(g_slx_string_empty) : token}};
}

// The synchronous form answers the same object as JSON text at once, whether or not a token has
// arrived.
objc::Id PGPush::getClientInfo(const std::shared_ptr<PGMethod>&) {
  return text(resultWithJSON(getClientInfoJSObjcet()));
}

void PGPush::getClientInfoAsync(const std::shared_ptr<PGMethod>& command) {
  // The callback is taken from the command; a closed one means nobody is waiting, so nothing is
  // done.
  auto reply = command->takeCallback();
  if (!reply.isOpen()) return;
  // Without a push server object of the expected kind, the page gets error -1 at once.
  auto server = std::dynamic_pointer_cast<PGPushServerAct>(getPushServer());
  if (!server) {
    toErrorCallback(std::move(reply), -1, "no push platform");
    return;
  }
  // Registration is requested on every call. The answer comes now if a token or an error was
  // already seen; otherwise the reply waits in pendingClientInfo_.
  server->registerForRemoteNotificationTypes();
  if (isClientInfoReady()) {
    toSucessCallback_withJSON(std::move(reply), getClientInfoJSObjcet());
    return;
  }
  pendingClientInfo_.push_back(std::move(reply));
}

void PGPush::handleClinetInfoReady() {
  if (!isClientInfoReady() || pendingClientInfo_.empty()) return;
  const Json info = getClientInfoJSObjcet();
  // The queue is swapped out before replying, so each waiting callback is answered exactly once,
  // even if a reply leads to a new call.
  for (auto& reply : std::exchange(pendingClientInfo_, {})) {
    toSucessCallback_withJSON(std::move(reply), info);
  }
}

void PGPush::onRevDeviceToken(const ns::Data&) {
  {
    base::MutexLock lock(stateMutex());
    state().clientInfoReady = true;
  }
  handleClinetInfoReady();
}

void PGPush::onRegRemoteNotificationsError(const ns::Error&) {
  {
    base::MutexLock lock(stateMutex());
    // A failed registration also marks the client information ready, so waiting pages get an
    // answer with an empty token.
    state().clientInfoReady = true;
  }
  handleClinetInfoReady();
}

// ---------------------------------------------------------------------------------------------
// Listeners and caches.

void PGPush::addEventListener(const std::shared_ptr<PGMethod>& command) {
  // Any type other than the click text registers a receive listener.
  const Json typeArgument = command->getArgumentAtIndex(2);
  const std::string type = typeArgument.is_string() && typeArgument == g_slx_string_click
                               ? g_slx_string_click
                               : g_slx_string_receive;
  const Json callbackId = command->getArgumentAtIndex(1);
  // Without a callback id in text form, nothing is registered.
  if (!callbackId.is_string()) return;
  const Json webview = command->getArgumentAtIndex(0);
  m_pApsListenerList.reserve(10);
  m_pApsListenerList.push_back(Listener{callbackId.get<std::string>(), type,
                                        webview.is_string() ? webview.get<std::string>() : ""});

  // Cached remote payloads of this type are packaged again and offered to the listeners. The cache
  // entry is removed only when at least one frame took a message, and then entirely, including
  // messages no frame took.
  if (auto cached = _apsCache.find(type); cached != _apsCache.end()) {
    auto payloads = cached->second;
    bool delivered = false;
    for (const auto& payload : payloads) {
      bool silent = false;
      Json message = packageApsMessage2JSPushMessage(payload, type, silent);
      if (omvipush20(payload)) message = buildForceNotificationPayload(message, payload);
      delivered = doRevApnsWithDict(message) || delivered;
    }
    if (delivered) _apsCache.erase(type);
  }
  // Cached local notifications of this type are offered the same way and dropped under the same
  // rule.
  if (auto cached = _localNotiCache.find(type); cached != _localNotiCache.end()) {
    auto notifications = cached->second;
    bool delivered = false;
    for (const auto& notification : notifications) {
      delivered = processLocalMessage(notification, type) || delivered;
    }
    if (delivered) _localNotiCache.erase(type);
  }
}

void PGPush::saveRemoteMessage(const Json& payload, bool isReceive) {
  // A null payload is never cached.
  if (payload.is_null()) return;
  // Received messages accumulate in order; a new click replaces the previous one, so at most one
  // click waits.
  if (isReceive) {
    _apsCache[g_slx_string_receive].push_back(payload);
  } else {
    _apsCache[g_slx_string_click] = {payload};
  }
}

void PGPush::saveLocalMessage(const LocalMessage& notification, bool isReceive) {
  if (!notification.content && !notification.legacy) return;
  bool handled;
  {
    base::MutexLock lock(stateMutex());
    handled = state().pushActionHandled;
  }
  // This applies only on a click or launch, and only while no push action has run. An advertising
  // notification, recognised by its category with a payload member or by the legacy payload form,
  // runs its action and is not cached.
  if (!isReceive && !handled) {
    const Json& userInfo = userInfoOf(notification);
    const Json* action = nullptr;
    if (categoryOf(notification) == g_slx_string_adpushaction && userInfo.is_object() &&
        userInfo.contains(g_slx_string_payload)) {
      action = &userInfo[g_slx_string_payload];
    } else {
      action = legacyActionPayload(userInfo);
    }
    if (action) {
      {
        base::MutexLock lock(stateMutex());
        state().pushActionHandled = true;
      }
      procressPushActions(*action);
      return;
    }
  }
  // Same rule as for remote messages: receives accumulate, and only the latest click is kept.
  if (isReceive) {
    _localNotiCache[g_slx_string_receive].push_back(notification);
  } else {
    _localNotiCache[g_slx_string_click] = {notification};
  }
}

// ---------------------------------------------------------------------------------------------
// Remote messages.

void PGPush::dispatchEvent_withPayload(long event, const Json& payload) {
  // Non-object payloads are ignored. Event 0 means a click and any other value a receive, and a
  // message no frame took is cached in its given form.
  if (!payload.is_object()) return;
  Json message = payload;
  message[g_slx_string_type] = event != 0 ? g_slx_string_receive : g_slx_string_click;
  if (!doRevApnsWithDict(message)) saveRemoteMessage(message, event != 0);
}

void PGPush::dispatchEvent_standardPayload(long event, const Json& payload) {
  // The standard form takes the same path as a message from the notification centre, with event 0
  // as a click.
  onRevRemoteNotification(payload, event != 0);
}

void PGPush::onRevRemoteNotification(const Json& raw, bool isReceive) {
  handleRemoteNotification(raw);
  Json payload = raw;
  // A payload given as JSON text is parsed; text that does not parse to an object stays text.
  if (payload.is_string()) {
    Json parsed = Json::parse(payload.get<std::string>(), nullptr, false);
    if (parsed.is_object()) payload = std::move(parsed);
  }
  // A received version-2 payload with force_notification set is shown as a local notification
  // instead of reaching pages now.
  if (omvipush20ForceNotification(payload) && isReceive) {
    forcePushToPathNotifaction(payload);
    return;
  }
  bool silent = false;
  Json message = packageApsMessage2JSPushMessage(
      payload, isReceive ? g_slx_string_receive : g_slx_string_click, silent);
  if (omvipush20(payload)) message = buildForceNotificationPayload(message, payload);
  // A silent message always counts as a receive, even when a click reported it.
  message[g_slx_string_type] = isReceive || silent ? g_slx_string_receive : g_slx_string_click;
  // The raw payload is cached, not the packaged message, so addEventListener packages it again for
  // the listener's type.
  if (!doRevApnsWithDict(message)) saveRemoteMessage(payload, silent ? true : isReceive);
}

Json PGPush::packageApsMessage2JSPushMessage(const Json& rawPayload, const std::string& type,
                                             bool& silent) {
  // silent is reset first and set only by the aps branch below.
  silent = false;
  Json payload = rawPayload;
  if (payload.is_string()) {
    Json parsed = omvi::kit::String::qn_JSONValue(payload.get<std::string>());
    if (parsed.is_object()) payload = std::move(parsed);
  }
  auto message = [](Json title, Json content, Json body, Json aps, const std::string& type) {
    return Json{{g_slx_string_title, std::move(title)},
                {g_slx_string_content, std::move(content)},
                {g_slx_string_payload, std::move(body)},
                {g_slx_string_aps, std::move(aps)},
                {g_slx_string_type, type}};
  };
  // A text payload holding a JSON object reaches the page as that object.
  auto parsedPayload = [](const Json& inner) {
    if (!inner.is_string()) return inner;
    Json parsed = omvi::kit::String::qn_JSONValue(inner.get<std::string>());
    return parsed.is_object() ? parsed : inner;
  };
  if (payload.is_object()) {
    // A payload with an aps object is handled as an APNs message.
    auto apsIt = payload.find(g_slx_string_aps);
    if (apsIt != payload.end() && apsIt->is_object()) {
      const Json& aps = *apsIt;
      const Json alert = aps.value(g_slx_string_alert, Json());
      // The message is visible when its alert has a body or when content-available is absent. For
      // example, {"aps":{"content-available":1},"k":"v"} is silent and reaches pages as a receive
      // with empty content and payload {"k":"v"}.
      const bool visible = (alert.is_object() && alert.contains(g_slx_string_body)) ||
                           !aps.contains("content-available");
      // The payload's other members serve as the page payload when no payload member is given; an
      // empty remainder becomes null.
      Json rest = withoutKey(payload, g_slx_string_aps);
      if (!visible) {
        silent = true;
        return message(displayName(), g_slx_string_empty, rest.empty() ? Json() : rest, aps,
                       g_slx_string_receive);
      }
      Json content;
      if (alert.is_object()) {
        auto body = alert.find(g_slx_string_body);
        auto locKey = alert.find("loc-key");
        if (body != alert.end() && body->is_string()) {
          content = *body;
        } else if (locKey != alert.end() && locKey->is_string()) {
          const std::string key = locKey->get<std::string>();
          // A key the app does not localise arrives as it stands, never formatted.
          const std::string kMissing(1, '\0');
          // A single NUL as the default tells an absent translation apart from any real one,
          // including an empty one.
          const std::string localized =
              ns::Bundle::mainBundle()->localizedString(key, kMissing, "");
          const Json args = alert.value("loc-args", Json());
          // A missing or empty translation shows the key itself. A translation is formatted only
          // when loc-args is a non-empty array, so otherwise a "%@" in it stays literal.
          if (localized == kMissing) {
            content = key;
          } else if (localized.empty()) {
            content = key;
          } else if (args.is_array() && !args.empty()) {
            content = formatLocArgs(localized, args);
          } else {
            content = localized;
          }
        } else {
          // An alert object with neither a text body nor a text loc-key reaches the page as that
          // object.
          content = alert;
        }
      } else {
        // A text alert is the content as it stands; no alert gives empty content.
        content = alert.is_null() ? Json(g_slx_string_empty) : alert;
      }
      Json body;
      auto inner = payload.find(g_slx_string_payload);
      // A payload member that is text or an object becomes the page payload, with text parsed to
      // an object when it holds one; otherwise the rest of the message does.
      if (inner != payload.end() && (inner->is_string() || inner->is_object())) {
        body = parsedPayload(*inner);
      } else {
        body = rest.empty() ? Json() : rest;
      }
      return message(displayName(), std::move(content), std::move(body), aps, type);
    }
    // Without aps, an object holding title, content and payload is already in the page's form and
    // keeps its title. Any other object shows the app name, with its JSON text as content and the
    // whole object as payload.
    if (payload.contains(g_slx_string_title) && payload.contains(g_slx_string_content) &&
        payload.contains(g_slx_string_payload)) {
      return message(payload[g_slx_string_title], payload[g_slx_string_content],
                     parsedPayload(payload[g_slx_string_payload]), Json(), type);
    }
    return message(displayName(), omvi::kit::String::qn_JSONFragment(payload), payload, Json(),
                   type);
  }
  // A text payload is both the content and the payload; any other value yields an empty message.
  if (payload.is_string()) return message(displayName(), payload, payload, Json(), type);
  return message(g_slx_string_empty, g_slx_string_empty, Json(), Json(), type);
}

bool PGPush::doRevApnsWithDict(const Json& original) {
  Json message = original;
  const Json aps = message.value(g_slx_string_aps, Json());
  // When aps carries a version-2 marker, the version moves to the top level. The
  // force_notification and path members of its data object move there too, and the version and
  // data leave aps; without a data object, aps stays whole.
  if (aps.is_object() && omvipush20(aps)) {
    message[g_slx_string_omvipush_version] = aps.value(g_slx_string_omvipush_version, Json());
    auto data = aps.find(g_slx_string_omvipush_data);
    if (data != aps.end() && data->is_object()) {
      message["force_notification"] = data->value("force_notification", Json());
      message["path"] = data->value("path", Json());
      Json trimmed = aps;
      trimmed.erase(g_slx_string_omvipush_version);
      trimmed.erase(g_slx_string_omvipush_data);
      message[g_slx_string_aps] = std::move(trimmed);
    }
  }
  // Only listeners whose type equals the message's type member get it, so a message without one
  // reaches nobody.
  const std::string type = message.value(g_slx_string_type, std::string());
  bool delivered = false;
  // A copy of the list is walked, so a listener added or removed during delivery cannot disturb
  // the loop.
  auto listeners = m_pApsListenerList;
  for (const auto& listener : listeners) {
    if (listener.type != type) continue;
    // Every matching listener gets the call; the result is true when at least one listener's frame
    // took the script.
    delivered =
        tiggerJSInFrameId(listener.webviewId, listener.callbackId, listener.type, message) ||
        delivered;
  }
  return delivered;
}

std::string PGPush::deliveryScript(const std::string& callbackId, const std::string& type,
                                   const Json& message) {
  // setTimeout 0 defers the call until after the current script. The handler is looked up on
  // omvi.push first, then as a global, and the message is inlined as JSON text.
  return "setTimeout(function(){var cbHandle = omvi.push.__Mkey__Push__  || __Mkey__Push__; "
         "cbHandle.execCallback_Push('" +
         quotedLiteral(callbackId) + "','" + quotedLiteral(type) + "', " +
         omvi::kit::String::qn_JSONFragment(message) + " )},0);";
}

bool PGPush::tiggerJSInFrameId(const std::string& webviewId, const std::string& callbackId,
                               const std::string& type, const Json& message) {
  auto app = appContext();
  // A frame that is missing or already closing counts as not delivered, which sends the caller's
  // message to the cache.
  auto frame = app ? app->appWindow()->getFrameByIDWithOutClosing(webviewId) : nullptr;
  if (!frame) return false;
  // True means the script was handed to the frame, not that the page ran it.
  frame->evaluateForCallback(callbackId, deliveryScript(callbackId, type, message));
  return true;
}

void PGPush::forcePushToPathNotifaction(const Json& payload) {
  using omvi::core::Argument;
  // A title or content given as an object shows as its JSON text.
  auto alertText = [&payload](const char* key) {
    // Title and content are read as text. An object shows as its JSON text, and a value with no
    // text form shows as empty.
    Json value = Argument::member(payload, key);
    if (value.is_object()) return omvi::kit::String::qn_JSONFragment(value);
    return Argument::text(value).value_or("");
  };
  auto notification = std::make_shared<ui::LocalNotification>();
  notification->setAlertTitle(alertText(g_slx_string_title));
  notification->setAlertBody(alertText(g_slx_string_content));
  // The whole payload becomes the notification's user info, and the notification is scheduled
  // through the legacy application call.
  notification->setUserInfo(payload);
  ui::Application::sharedApplication()->scheduleLocalNotification(notification);
}

// ---------------------------------------------------------------------------------------------
// Local messages.

void PGPush::onRevLocationNotificationFromRuntime(const std::shared_ptr<void>& object) {
  // The runtime's object is taken as a legacy local notification. Any other object leaves the
  // message empty, which processLocalMessage still turns into a message titled with the app name.
  auto any = std::static_pointer_cast<objc::Object>(object);
  LocalMessage notification{std::nullopt, std::dynamic_pointer_cast<ui::LocalNotification>(any)};
  bool inactive;
  {
    base::MutexLock lock(stateMutex());
    inactive = state().inactive;
  }
  // While inactive the notification counts as a click, so an advertising one posts its click
  // notice; either way, an advertising notification stops here.
  if (!canRespondAction(notification, inactive)) return;
  // A message no listener took is cached, as a receive when active and as a click when inactive.
  if (!processLocalMessage(notification, inactive ? g_slx_string_click : g_slx_string_receive)) {
    saveLocalMessage(notification, !inactive);
  }
}

void PGPush::onRevLocationNotification(const LocalMessage& notification, bool isReceive) {
  // A receive is never a click here, so a content-form advertising notification received in the
  // foreground is dropped without posting anything.
  if (!canRespondAction(notification, !isReceive)) return;
  if (!processLocalMessage(notification, isReceive ? g_slx_string_receive : g_slx_string_click)) {
    saveLocalMessage(notification, isReceive);
  }
}

// Returns false for advertising notifications, which never go to page listeners. The content form
// posts the click notice only on a click, with its payload member; the legacy form posts it on
// every report, with its action payload.
bool PGPush::canRespondAction(const LocalMessage& notification, bool isClick) {
  auto& center = ns::NotificationCenter::defaultCenter();
  if (notification.content) {
    if (notification.content->categoryIdentifier != g_slx_string_adpushaction) return true;
    if (isClick) {
      center.post(SLXCoreAppDidClickADNotificationKey,
                  std::make_shared<Json>(
                      notification.content->userInfo.value(g_slx_string_payload, Json())));
    }
    return false;
  }
  if (notification.legacy) {
    if (const Json* action = legacyActionPayload(notification.legacy->userInfo())) {
      center.post(SLXCoreAppDidClickADNotificationKey, std::make_shared<Json>(*action));
      return false;
    }
  }
  return true;
}

bool PGPush::processLocalMessage(const LocalMessage& notification, const std::string& type) {
  // The title falls back to the app name when empty; legacy notifications carry only a body.
  std::string title = displayName();
  std::string subtitle;
  std::string body;
  if (notification.content) {
    if (!notification.content->title.empty()) title = notification.content->title;
    subtitle = notification.content->subtitle;
    body = notification.content->body;
  } else if (notification.legacy) {
    body = notification.legacy->alertBody();
  }
  const Json& userInfo = userInfoOf(notification);
  const bool click = type == g_slx_string_click;
  // Advertising notifications count as handled: a click runs the action, a receive does nothing,
  // and neither is offered to pages or cached.
  if (notification.content &&
      notification.content->categoryIdentifier == g_slx_string_adpushaction) {
    if (click) procressPushActions(userInfo.value(g_slx_string_payload, Json()));
    return true;
  }
  // A legacy action payload runs only on a click; on a receive, the notification is delivered like
  // any other.
  if (const Json* action = legacyActionPayload(userInfo); action && click) {
    procressPushActions(*action);
    return true;
  }
  Json message{{g_slx_string_title, title},
               {g_slx_string_content, body},
               {g_slx_string_payload,
                userInfo.is_object() ? userInfo.value(g_slx_string_payload, Json()) : Json()},
               {g_slx_string_aps, Json()}};
  if (!subtitle.empty()) message["subtitle"] = subtitle;
  // Version-2 user info overrides the packaged members with its own, nulls included, and the type
  // is set explicitly; other messages carry no type member.
  if (omvipush20(userInfo)) {
    message = buildForceNotificationPayload(message, userInfo);
    message[g_slx_string_type] = type;
  }
  // The path and force flag from the last createMessage are attached to the next local message
  // processed, whichever notification it is, and then cleared.
  if (path_) {
    message["path"] = *path_;
    message["force_notification"] = forceNotification_;
    path_.reset();
    forceNotification_ = false;
  }
  bool delivered = false;
  auto listeners = m_pApsListenerList;
  // Listeners are matched on the type argument here, not on a member of the message.
  for (const auto& listener : listeners) {
    if (listener.type != type) continue;
    delivered =
        tiggerJSInFrameId(listener.webviewId, listener.callbackId, type, message) || delivered;
  }
  return delivered;
}

// ---------------------------------------------------------------------------------------------
// The notification centre.

void PGPush::userNotificationCenter_willPresentNotification_withCompletionHandler(
    un::UserNotificationCenter&, const un::Notification& notification,
    std::function<void(unsigned)> completionHandler) {
  // A remote notification in the foreground goes to pages as a receive and answers no presentation
  // options, so the system shows nothing for it. A local one is shown with badge, sound and alert.
  if (notification.request.trigger.kind == un::NotificationTrigger::Kind::Push) {
    onRevRemoteNotification(notification.request.content.userInfo, true);
    completionHandler(0);
    return;
  }
  completionHandler(un::kPresentationOptionBadge | un::kPresentationOptionSound |
                    un::kPresentationOptionAlert);
}

void PGPush::userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
    un::UserNotificationCenter&, const un::NotificationResponse& response,
    std::function<void()> completionHandler) {
  // A tap while the app is not active clears the core's stored push, as a launch by notification
  // does in onCreate.
  if (ui::Application::sharedApplication()->applicationState() != ui::ApplicationState::Active) {
    if (auto core = SLXCore::Instance()) core->cmd()->setPush(Json());
  }
  const auto& request = response.notification.request;
  // A tap on a remote notification is a click on its user info. Any other tap is a click on a
  // local message built from the request's content.
  if (request.trigger.kind == un::NotificationTrigger::Kind::Push) {
    onRevRemoteNotification(request.content.userInfo, false);
  } else {
    onRevLocationNotification(LocalMessage{request.content, nullptr}, false);
  }
  completionHandler();
}

// ---------------------------------------------------------------------------------------------
// Local notifications created by pages and by the runtime.

void PGPush::createMessage(const std::shared_ptr<PGMethod>& command) {
  // Argument 0 is the body, 1 the payload and 2 the options object; null options become an empty
  // object.
  const std::string body = command->textAt(0).value_or("");
  const Json payload = command->getArgumentAtIndex(1);
  Json options = command->objectAt(2);
  if (options.is_null()) options = Json::object();
  // Nothing to show: an empty notification is never scheduled.
  if (body.empty() &&
      omvi::core::Argument::text(omvi::core::Argument::member(options, g_slx_string_title))
          .value_or("")
          .empty()) {
    // The refusal is only logged, since this operation keeps no callback.
    base::log(base::LogLevel::kWarning,
              "push: createMessage refused: " + errorMsgWithCode(kInvalidArgumentCode));
    return;
  }

  // The delay is in seconds, e.g. 2.5 waits two and a half seconds; a missing delay is 0 and
  // becomes one second below.
  double delay = longestDelay(
      omvi::core::Argument::number(omvi::core::Argument::member(options, g_slx_string_delay))
          .value_or(0));
  // The sound defaults to the system sound; only "none", in any letter case, turns it off.
  const std::string sound =
      PGPluginParamHelper::getStringValueInDict(options, "sound", g_slx_string_system);
  const auto icon = PGPluginParamHelper::getStringValueInDict(options, g_slx_string_icon);
  const bool cover = PGPluginParamHelper::getBoolValueInDict(options, "cover", false);
  const auto title = PGPluginParamHelper::getStringValueInDict(options, g_slx_string_title);
  const auto subtitle = PGPluginParamHelper::getStringValueInDict(options, "subtitle");
  // path and force_notification are kept on the plug-in, not in the notification, and reach
  // whichever local message is processed next.
  path_ = PGPluginParamHelper::getStringValueInDict(options, "path");
  forceNotification_ =
      PGPluginParamHelper::getBoolValueInDict(options, "force_notification", false);

  un::NotificationContent content;
  content.body = body;
  // A text or object payload is kept under the payload member; any other leaves the user info
  // empty.
  if (payload.is_string() || payload.is_object()) {
    content.userInfo = Json{{g_slx_string_payload, payload}};
  }
  content.sound = !ns::str::equalsIgnoringCase(sound, g_slx_string_none);
  if (title) content.title = *title;
  if (subtitle) content.subtitle = *subtitle;
  // A trigger must wait; 0 and below fire after a second.
  if (!(delay > 0)) delay = 1;

  // The identifier is taken in call order, before any icon download.
  std::string identifier;
  std::uint64_t call = 0;
  {
    base::MutexLock lock(stateMutex());
    // With the counter at 3, a normal call makes it 4, and a covering call after it keeps 4 and so
    // reuses that identifier, replacing the pending notification.
    if (!cover) ++state().localCounter;
    identifier = kLocalIdentifierPrefix + std::to_string(state().localCounter);
    // The call number marks this call as the latest for its identifier; it is checked again when
    // the request is finally scheduled.
    call = ++state().localCalls;
    state().latestLocalCall[identifier] = call;
  }
  // A page's icon is fetched or copied before scheduling, which can finish after later calls.
  if (icon && !icon->empty()) {
    attachIconThenSchedule(*icon, true, std::move(content), delay, identifier, cover, call);
  } else {
    scheduleLocalRequest(std::move(content), delay, identifier, cover, call);
  }
}

void PGPush::createLocalActionMessage(const Json& dictionary) {
  {
    base::MutexLock lock(stateMutex());
    // Once an advertising action has run, no further advertising notification is scheduled.
    if (state().pushActionHandled) return;
  }
  if (!dictionary.is_object()) return;
  un::NotificationContent content;
  content.body = PGPluginParamHelper::getStringValueInDict(dictionary, g_slx_string_content, "");
  content.categoryIdentifier = g_slx_string_adpushaction;
  content.userInfo = Json{{g_slx_string_payload, dictionary}};
  content.sound = true;
  // This delay is in milliseconds, e.g. 2500 waits 2.5 seconds; 0 or less waits one second.
  double delay = longestDelay(
      omvi::core::Argument::number(omvi::core::Argument::member(dictionary, g_slx_string_delay))
          .value_or(0) /
      1000.0);
  if (!(delay > 0)) delay = 1;
  // A fresh UUID identifier never covers another notification, and no call number is recorded for
  // it.
  const std::string identifier = ns::Uuid::create().uuidString();
  const std::string icon =
      PGPluginParamHelper::getStringValueInDict(dictionary, g_slx_string_icon, std::string());
  // Only a web URL or an absolute path counts as an icon; any other icon text is ignored.
  if (omvi::kit::String::isWebUrlString(icon) || (!icon.empty() && icon.front() == '/')) {
    attachIconThenSchedule(icon, false, std::move(content), delay, identifier, false);
  } else {
    scheduleLocalRequest(std::move(content), delay, identifier, false);
  }
}

void PGPush::attachIconThenSchedule(const std::string& icon, bool fromPage,
                                    un::NotificationContent content, double delay,
                                    std::optional<std::string> identifier, bool cover,
                                    std::uint64_t call) {
  // The download callback holds the plug-in weakly; if the plug-in is gone by then, the
  // notification is not scheduled.
  std::weak_ptr<PGPush> weak = std::static_pointer_cast<PGPush>(shared_from_this());
  // An attachment that cannot be made is logged, and the notification goes on without it.
  auto attach = [](un::NotificationContent& target, const fs::path& file) {
    auto attachment = un::NotificationAttachment::attachmentWithIdentifier(
        ns::Uuid::create().uuidString(), "file://" + file.string());
    if (attachment) {
      target.attachments.push_back(*attachment);
    } else {
      base::log(base::LogLevel::kWarning, "push: the icon could not be attached: " +
                                              attachment.error().localizedDescription());
    }
  };

  // Web URLs from pages are URL-encoded first, while runtime ones are used as given. The body is
  // capped at kMaxIconBytes, and the answer arrives on the main queue.
  if (omvi::kit::String::isWebUrlString(icon)) {
    ns::URLRequest request;
    request.url = fromPage ? omvi::kit::URL::qn_URLEncode(icon) : icon;
    ns::loadData(
        std::move(request), kMaxIconBytes, dispatch::MainQueue::shared(),
        [weak, attach, content = std::move(content), delay, identifier, cover,
         call](ns::Result<ns::URLLoadedData> loaded) mutable {
          auto self = weak.lock();
          if (!self) return;
          // Only a non-empty body with a status below 400 is saved, under the response's suggested
          // name made safe. Every outcome still schedules the notification, without an icon when
          // this step failed.
          if (loaded && !loaded->data.empty() && loaded->response.statusCode < 400) {
            std::error_code ec;
            fs::create_directories(iconFolder(), ec);
            const fs::path file = iconFolder() / safeIconName(loaded->response.suggestedFilename());
            if (auto written = ns::FileManager::writeData(loaded->data, file, true)) {
              attach(content, file);
            } else {
              base::log(base::LogLevel::kWarning, "push: the icon could not be saved: " +
                                                      written.error().localizedDescription());
            }
          } else if (!loaded) {
            base::log(base::LogLevel::kWarning, "push: the icon could not be downloaded: " +
                                                    loaded.error().localizedDescription());
          }
          self->scheduleLocalRequest(std::move(content), delay, identifier, cover, call);
        });
    return;
  }

  // The icon is copied from the descriptor its walk opened: a page's path from the app's web
  // resources, another only as an absolute path inside the sandbox.
  auto app = appContext();
  // Starts as a not-found error, so an icon that is neither a page path nor an absolute path
  // attaches nothing.
  ns::Result<ns::RootedPlace> place = ns::posixError(ENOENT);
  if (fromPage) {
    // A page path resolves inside the app's private web root, following a final link and failing
    // on missing folders.
    place = PTPathUtil::pagePlace(icon, PTPathUtil::Access::kSandbox, app, ns::LastLink::kFollow,
                                  ns::MissingFolders::kFail,
                                  PTPathUtil::rootPath(PTPathUtil::kPrivateWWW, app) + "/");
  } else if (!icon.empty() && icon.front() == '/') {
    place = PTPathUtil::pagePlace(icon, PTPathUtil::Access::kSandbox, app);
  }
  auto source =
      place ? ns::openPlace(*place, O_RDONLY) : ns::Result<ns::FileDescriptor>(place.error());
  struct stat st {};
  // Only a regular file is copied; a folder, a device or a failed open is skipped without a log,
  // and the notification is scheduled without an icon.
  if (source && ::fstat(source->get(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::error_code ec;
    const fs::path folder = PTPathUtil::runtimeTmpPath();
    fs::create_directories(folder, ec);
    const fs::path copy = folder / kLocalNotificationImage;
    // A copy left by an earlier message is replaced.
    fs::remove(copy, ec);
    if (auto copied = copyOpenFile(source->get(), copy)) {
      attach(content, copy);
    } else {
      base::log(base::LogLevel::kWarning,
                "push: the icon could not be copied: " + copied.error().localizedDescription());
    }
  }
  // Scheduling happens whether or not the icon was attached.
  scheduleLocalRequest(std::move(content), delay, std::move(identifier), cover, call);
}

void PGPush::takeCentreDelegateWithoutServer() {
  auto core = SLXCore::Instance();
  // A registered push server keeps the delegate. Otherwise this plug-in becomes the centre's
  // delegate before each local request, so foreground presentation and taps reach it.
  if (core && core->getServerByIdentifier(PGPushServerAct::identifier())) return;
  un::UserNotificationCenter::currentNotificationCenter()->setDelegate(
      std::dynamic_pointer_cast<un::UserNotificationCenterDelegate>(shared_from_this()));
}

void PGPush::scheduleLocalRequest(un::NotificationContent content, double delay,
                                  std::optional<std::string> identifier, bool cover,
                                  std::uint64_t call) {
  // A call that is no longer the latest for its identifier is dropped. If call 5 waits on an icon
  // and call 6 covers the same identifier, call 5 finds 6 recorded and schedules nothing; call 0
  // skips the check.
  if (call != 0 && identifier) {
    base::MutexLock lock(stateMutex());
    // A later message with this identifier covers this one.
    if (state().latestLocalCall[*identifier] != call) return;
  }
  // A request without an identifier takes the next counter value, or the current one when
  // covering.
  if (!identifier) {
    base::MutexLock lock(stateMutex());
    if (!cover) ++state().localCounter;
    identifier = kLocalIdentifierPrefix + std::to_string(state().localCounter);
  }
  // The trigger does not repeat; an interval the centre rejects is logged, and nothing is
  // scheduled.
  auto trigger = un::NotificationTrigger::timeIntervalTrigger(delay, false);
  if (!trigger) {
    base::log(base::LogLevel::kWarning, "push: " + trigger.error().localizedDescription());
    return;
  }
  takeCentreDelegateWithoutServer();
  // Adding a request under an existing identifier replaces the pending one, which is how a
  // covering message takes its predecessor's place.
  un::NotificationRequest request{*identifier, std::move(content), *trigger};
  un::UserNotificationCenter::currentNotificationCenter()->addNotificationRequest(
      std::move(request), [](std::optional<ns::Error> error) {
        if (error)
          base::log(base::LogLevel::kWarning,
                    "push: adding the notification failed: " + error->localizedDescription());
      });
}

void PGPush::clear(const std::shared_ptr<PGMethod>&) {
  auto application = ui::Application::sharedApplication();
  // The badge goes to 1 and then 0, so its value changes even when it already was 0.
  application->setScheduledLocalNotifications(application->scheduledLocalNotifications());
  application->setApplicationIconBadgeNumber(1);
  application->setApplicationIconBadgeNumber(0);
}

// ---------------------------------------------------------------------------------------------
// Push actions.

void PGPush::procressPushActions(const Json& payload) {
  // Non-object payloads do nothing. The action runs later on the main queue, and not at all if the
  // plug-in is gone by then.
  if (!payload.is_object()) return;
  std::weak_ptr<PGPush> weak = std::static_pointer_cast<PGPush>(shared_from_this());
  dispatch::MainQueue::shared()->async([weak, payload] {
    auto self = weak.lock();
    if (!self) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    // The tid, 0 when missing, is posted as text, both as the notification's object and in its
    // user info.
    const long tid = PGPluginParamHelper::getIntValueInDict(payload, "tid", 0);
    center.post(kPushActionClicked, std::make_shared<std::string>(std::to_string(tid)),
                Json{{"tid", std::to_string(tid)}});
    auto application = ui::Application::sharedApplication();
    const auto deepLink = PGPluginParamHelper::getStringValueInDict(payload, "dplk");
    // A deep link the system can open takes precedence over every click_action.
    if (deepLink && !deepLink->empty() && application->canOpenURL(*deepLink)) {
      application->openURL(*deepLink, Json::object());
      return;
    }
    const std::string action =
        PGPluginParamHelper::getStringValueInDict(payload, "click_action", std::string());
    const std::string url =
        PGPluginParamHelper::getStringValueInDict(payload, g_slx_string_url, std::string());
    const bool hasApp =
        !PGPluginParamHelper::getStringValueInDict(payload, g_slx_string_appid, std::string())
             .empty();
    // "browser" opens the url outside the app, and "url" opens it in an in-app browser presented
    // over the page. "streamapp" starts the app named by appid only when one is given. Any other
    // value starts that app when there is one and opens the url otherwise.
    if (ns::str::equalsIgnoringCase(action, "browser")) {
      application->openURL(url, Json::object());
    } else if (ns::str::equalsIgnoringCase(action, "url")) {
      auto browser = std::make_shared<QNH5ScreenAdvertisingBrowser>();
      browser->setDelegate(std::static_pointer_cast<QNH5ScreenAdvertisingBrowserDelegate>(self));
      browser->loadURL(url);
      // The navigation controller is kept so webviewWillClosed or a closing frame can dismiss it.
      self->navigationController_ = std::make_shared<ui::NavigationController>(browser);
      self->presentViewController(self->navigationController_, false, nullptr);
    } else if (ns::str::equalsIgnoringCase(action, "streamapp")) {
      if (hasApp) self->startApp(payload);
    } else if (hasApp) {
      self->startApp(payload);
    } else {
      application->openURL(url, Json::object());
    }
  });
}

void PGPush::startApp(const Json& payload) {
  // A non-object parameters member is replaced by an empty object, and the payload's appid is
  // added to it.
  Json parameters = payload.value("parameters", Json::object());
  if (!parameters.is_object()) parameters = Json::object();
  parameters[g_slx_string_appid] = payload[g_slx_string_appid];
  // The start request is posted on a later turn of the main queue.
  dispatch::MainQueue::shared()->async([parameters] {
    ns::NotificationCenter::defaultCenter().post(kPushActionStartApp,
                                                 std::make_shared<Json>(parameters), parameters);
  });
}

void PGPush::webviewWillClosed(const std::shared_ptr<ui::ViewController>&) {
  // The controller is taken out first, so a second call finds nothing; it is dismissed only while
  // it is still presented.
  auto navigation = std::move(navigationController_);
  navigationController_.reset();
  if (navigation && navigation->presentingViewController()) {
    navigation->dismissViewControllerAnimated(false, nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Authorisation texts.

std::optional<std::string> PGPush::notificationAuthorized() {
  // These getters answer the last values refreshPushAuthored stored, or nothing before its first
  // answer.
  base::MutexLock lock(stateMutex());
  return state().status;
}
std::optional<std::string> PGPush::notificationAlertAuthorized() {
  base::MutexLock lock(stateMutex());
  return state().alert;
}
std::optional<std::string> PGPush::notificationBadgeAuthorized() {
  base::MutexLock lock(stateMutex());
  return state().badge;
}
std::optional<std::string> PGPush::notificationSoundAuthorized() {
  base::MutexLock lock(stateMutex());
  return state().sound;
}

void PGPush::refreshPushAuthored() {
  // The settings are applied on the main queue, under the state mutex.
  un::UserNotificationCenter::currentNotificationCenter()
      ->getNotificationSettingsWithCompletionHandler([](un::NotificationSettings settings) {
        dispatch::MainQueue::shared()->async([settings] {
          // Enabled gives the authorised text, and Disabled or NotSupported the denied text; any
          // other value leaves the previous text.
          auto setting = [](un::NotificationSetting value, std::optional<std::string>& into) {
            if (value == un::NotificationSetting::Enabled) into = g_slx_string_authorized;
            if (value == un::NotificationSetting::NotSupported ||
                value == un::NotificationSetting::Disabled) {
              into = g_slx_string_denied;
            }
          };
          base::MutexLock lock(stateMutex());
          auto& s = state();
          switch (settings.authorizationStatus) {
            case un::AuthorizationStatus::Authorized:
              s.status = g_slx_string_authorized;
              break;
            case un::AuthorizationStatus::Denied:
              s.status = g_slx_string_denied;
              break;
            // Every status other than authorised and denied reads as not determined.
            default:
              s.status = g_slx_string_notDetermined;
          }
          setting(settings.soundSetting, s.sound);
          setting(settings.alertSetting, s.alert);
          setting(settings.badgeSetting, s.badge);
        });
      });
}

void PGPush::restoreAlertAuthorized() {
  un::UserNotificationCenter::currentNotificationCenter()
      ->getNotificationSettingsWithCompletionHandler([](un::NotificationSettings settings) {
        dispatch::MainQueue::shared()->async([settings] {
          // Only the alert setting is stored, in user defaults, so it outlasts the process.
          auto& defaults = ns::UserDefaults::standard();
          (void)defaults.setObject(g_slx_string_omviad_pushAlert_enable,
                                   settings.alertSetting == un::NotificationSetting::Enabled
                                       ? g_slx_string_authorized
                                       : g_slx_string_denied);
          (void)defaults.synchronize();
        });
      });
}

bool PGPush::isUserNotificationSettingSupportAlert() {
  // The refresh lands later on the main queue, so the answer here can still be the value stored
  // before; with nothing stored, the answer is false.
  restoreAlertAuthorized();
  Json stored = ns::UserDefaults::standard().objectForKey(g_slx_string_omviad_pushAlert_enable);
  return stored.is_string() && stored == g_slx_string_authorized;
}

// ---------------------------------------------------------------------------------------------

void PGPush::registerClass() {
  // Page operations are registered under selector names. Runtime calls that pass boxed objects are
  // unboxed to JSON first, and class methods box their texts, answering nil when unset.
  objc::ClassBuilder<PGPush>("PGPush")
      .superclass("PGPlugin")
      .method("getClientInfo:", &PGPush::getClientInfo)
      .method("getClientInfoAsync:", &PGPush::getClientInfoAsync)
      .method("addEventListener:", &PGPush::addEventListener)
      .method("clear:", &PGPush::clear)
      .method("createMessage:", &PGPush::createMessage)
      .method("createLocalActionMessage:",
              [](PGPush& self, objc::Id dictionary) {
                self.createLocalActionMessage(unboxed(dictionary));
              })
      .method("dispatchEvent:withPayload:",
              [](PGPush& self, long event, objc::Id payload) {
                self.dispatchEvent_withPayload(event, unboxed(payload));
              })
      .method("dispatchEvent:standardPayload:",
              [](PGPush& self, long event, objc::Id payload) {
                self.dispatchEvent_standardPayload(event, unboxed(payload));
              })
      .classMethod("instance", []() -> objc::Id { return PGPush::instance(); })
      .classMethod("notificationAuthorized", [] { return textOrNil(notificationAuthorized()); })
      .classMethod("notificationAlertAuthorized",
                   [] { return textOrNil(notificationAlertAuthorized()); })
      .classMethod("notificationBadgeAuthorized",
                   [] { return textOrNil(notificationBadgeAuthorized()); })
      .classMethod("notificationSoundAuthorized",
                   [] { return textOrNil(notificationSoundAuthorized()); })
      .classMethod("refreshPushAuthored", [] { refreshPushAuthored(); })
      .classMethod("restoreAlertAuthorized", [] { restoreAlertAuthorized(); })
      .classMethod("isUserNotificationSettingSupportAlert",
                   [] { return isUserNotificationSettingSupportAlert(); })
      .registerClass();
}
