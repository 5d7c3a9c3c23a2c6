/*
 * Keeps one connection per request id, bridging the page's request calls to PGXHRConnection
 * objects. open creates or reuses the connection, configures it and opens it; send requires an
 * opened connection that is not running. connectionEnd drops a finished connection, and stopXhr,
 * also run by the destructor, aborts whatever is left.
 */
#include "plugins/net/PGXHR.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/foundation/Json.h"
#include "platform/objc/ClassBuilder.h"
#include "plugins/net/PGXHRConnection.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/URL.h"

namespace {

// 120 seconds, used when open gives no timeout.
constexpr double kDefaultTimeoutMillis = 120000;

}  // namespace

PGXHR::~PGXHR() { stopXhr(); }

// Creates and files a connection on first use of an id, with this plug-in as its bridge.
std::shared_ptr<PGXHRConnection> PGXHR::getXHR(const std::string& uuid) {
  auto it = _XHRConnections.find(uuid);
  if (it != _XHRConnections.end()) return it->second;
  auto connection = PGXHRConnection::create();
  connection->setUUID(uuid);
  connection->setBridge(std::static_pointer_cast<PGXHR>(shared_from_this()));
  _XHRConnections.emplace(uuid, connection);
  return connection;
}

void PGXHR::open(const std::shared_ptr<PGMethod>& command) {
  auto uuid = command->textAt(0, "request id");
  // A call without a request id is ignored.
  if (!uuid) return;
  auto connection = getXHR(*uuid);
  // Bytes of the old request never mix into the new one.
  if (connection->isRunning()) connection->abort();
  connection->setUsername(command->textAt(3, "user name"));
  connection->setPassword(command->textAt(4, "password"));
  // The method defaults to "GET"; the URL is encoded before it is stored, and an absent URL stays
  // absent.
  connection->setReqMethod(command->textAt(1, "method").value_or("GET"));
  auto url = command->textAt(2, "URL");
  connection->setReqUrl(url ? std::optional<std::string>(omvi::kit::URL::qn_URLEncode(*url))
                            : std::nullopt);
  // Negative timeouts are none; the longest is what any clock can still add.
  const double millis = command->numberAt(5, "timeout").value_or(kDefaultTimeoutMillis);
  // Milliseconds become seconds: 5000 gives 5 and -300 gives 0.
  connection->setTimeout(std::chrono::duration<double>(
      std::clamp(millis / 1000, 0.0, omvi::core::Argument::kLongestSeconds)));
  connection->open();
}

void PGXHR::send(const std::shared_ptr<PGMethod>& command) {
  auto uuid = command->textAt(0, "request id");
  auto it = uuid ? _XHRConnections.find(*uuid) : _XHRConnections.end();
  // A request that was never opened, or is already under way, cannot be sent: the call still
  // hears the request's error, as the page's own request would fail.
  if (it == _XHRConnections.end() || it->second->isRunning()) {
    if (uuid) {
      command->warnArgument(
          0, "request id",
          Json(*uuid).dump() + (it == _XHRConnections.end()
                                    ? " names no opened request: send answers the request's "
                                      "error; call open first"
                                    : " names a request already sent: send answers the "
                                      "request's error; open it again to send it again"));
    }
    // The failure reply is readyState 4, status 0 and error true, sent through the command's
    // callback.
    toSucessCallback_withJSON(
        command->takeCallback(),
        Json{{g_slx_string_readyState, 4}, {g_slx_string_status, 0}, {g_slx_string_error, true}});
    return;
  }
  auto connection = it->second;
  // The connection answers through this send's callback.
  connection->setMCallbackid(command->callbackId());
  // A body of another kind sends none, as the page's own request would.
  auto body = command->textAt(2);
  connection->setReqBody(body ? std::optional<ns::Data>(ns::dataFromString(*body)) : std::nullopt);
  // Header fields come from the object at argument 3.
  connection->setAllHTTPHeaderFields(command->objectAt(3, "header fields"));
  connection->send();
}

void PGXHR::abort(const std::shared_ptr<PGMethod>& command) {
  auto uuid = command->textAt(0, "request id");
  if (!uuid) return;
  auto it = _XHRConnections.find(*uuid);
  // An unknown id is ignored.
  if (it != _XHRConnections.end()) it->second->abort();
}

void PGXHR::overrideMimeType(const std::shared_ptr<PGMethod>& command) {
  auto uuid = command->textAt(0, "request id");
  if (!uuid) return;
  // Creates the connection if needed, so a MIME override can come before open.
  auto connection = getXHR(*uuid);
  if (auto type = command->textAt(1, "MIME type")) connection->setOverrideMimeType(*type);
}

void PGXHR::connectionEnd(const PGXHRConnection& connection) {
  auto it = _XHRConnections.find(connection.UUID());
  // Erases only if the filed connection is this same object, so a finished connection never
  // removes a different one filed under its id.
  if (it != _XHRConnections.end() && it->second.get() == &connection) _XHRConnections.erase(it);
}

void PGXHR::stopXhr() {
  // The map is moved out first, so connectionEnd calls made during each abort find nothing to
  // erase while the loop runs.
  auto connections = std::move(_XHRConnections);
  _XHRConnections.clear();
  for (auto& [uuid, connection] : connections) connection->abort();
}

std::optional<std::size_t> PGXHR::callbackArgumentIndex(const std::string& operation) const {
  // Only send takes a callback, carried at argument 1.
  if (operation == "send") return 1;
  return std::nullopt;
}

void PGXHR::registerClass() {
  // Exposes the four request operations to pages as PGPlugin methods.
  objc::ClassBuilder<PGXHR>("PGXHR")
      .superclass("PGPlugin")
      .method("open:", &PGXHR::open)
      .method("send:", &PGXHR::send)
      .method("abort:", &PGXHR::abort)
      .method("overrideMimeType:", &PGXHR::overrideMimeType)
      .registerClass();
}
