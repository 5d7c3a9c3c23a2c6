#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/Json.h"

namespace ns {

// A broadcast: a name, the object that sent it (may be empty) and user info.
struct Notification {
  std::string name;
  std::shared_ptr<void> object;
  Json userInfo;
};

// Process-wide notification centre. Observers register a callback for a name (empty: every
// name) and an object (empty: any sender; otherwise only notifications whose object is that same
// object, compared by ownership, never kept alive by the filter). Callbacks run synchronously on
// the posting thread, in registration order. Thread-safe; a callback may add or remove observers,
// itself included: an observer removed during a post is not called afterwards, one added during a
// post first hears the next post.
class NotificationCenter {
 public:
  // Identifies one registration.
  struct Token {
    std::uint64_t id = 0;
    bool operator==(const Token&) const = default;
  };
  using Callback = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // `observer` groups registrations so that removeObserver(observer) drops them together, like
  // the device's removeObserver:self; it is only compared, never used.
  Token addObserver(std::string name, std::weak_ptr<void> object, Callback callback,
                    const void* observer = nullptr);
  Token addObserver(std::string name, Callback callback, const void* observer = nullptr);
  void removeObserver(Token token);
  // Every registration made with this observer; with a name, only those for that name.
  void removeObserver(const void* observer, const std::string& name = {});

  void post(const std::string& name, std::shared_ptr<void> object = nullptr,
            Json userInfo = Json::object());
  void post(const Notification& notification);

 private:
  struct Entry;

  void removeWhere(const std::function<bool(const Entry&)>& predicate);
  void reset();

  base::Mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_ GUARDED_BY(mutex_);
  std::uint64_t nextId_ GUARDED_BY(mutex_) = 1;
};

}  // namespace ns
