#include "plugins/net/PGXHR.h"

#include <chrono>
#include <utility>

#include "platform/foundation/Json.h"
#include "platform/objc/ClassBuilder.h"
#include "plugins/net/PGXHRConnection.h"
#include "runtime/core/PGMethod.h"
#include "runtime/kit/QNURL.h"

namespace {

constexpr double kDefaultTimeoutMillis = 120000;

const std::string* textAt(const Json& arguments, std::size_t index) {
  if (!arguments.is_array() || index >= arguments.size() || !arguments[index].is_string()) {
    return nullptr;
  }
  return arguments[index].get_ptr<const std::string*>();
}

std::optional<std::string> optionalText(const Json& arguments, std::size_t index) {
  const std::string* text = textAt(arguments, index);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

PGXHR::~PGXHR() { stopXhr(); }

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
  const Json& arguments = command->arguments();
  const std::string* uuid = textAt(arguments, 0);
  if (!uuid) return;
  auto connection = getXHR(*uuid);
  // Bytes of the old request never mix into the new one.
  if (connection->isRunning()) connection->abort();
  connection->setUsername(optionalText(arguments, 3));
  connection->setPassword(optionalText(arguments, 4));
  connection->setReqMethod(optionalText(arguments, 1).value_or("GET"));
  const std::string* url = textAt(arguments, 2);
  connection->setReqUrl(url ? std::optional<std::string>(QNURL::qn_URLEncode(*url)) : std::nullopt);
  double millis = kDefaultTimeoutMillis;
  if (arguments.size() > 5 && arguments[5].is_number()) millis = arguments[5].get<double>();
  connection->setTimeout(std::chrono::duration<double>(millis / 1000));
  connection->open();
}

void PGXHR::send(const std::shared_ptr<PGMethod>& command) {
  const Json& arguments = command->arguments();
  const std::string* uuid = textAt(arguments, 0);
  if (!uuid) return;
  auto it = _XHRConnections.find(*uuid);
  if (it == _XHRConnections.end()) return;
  auto connection = it->second;
  if (connection->isRunning()) return;
  connection->setMCallbackid(optionalText(arguments, 1).value_or(""));
  const std::string* body = textAt(arguments, 2);
  connection->setReqBody(body ? std::optional<ns::Data>(ns::dataFromString(*body)) : std::nullopt);
  connection->setAllHTTPHeaderFields(arguments.size() > 3 ? arguments[3] : Json());
  connection->send();
}

void PGXHR::abort(const std::shared_ptr<PGMethod>& command) {
  const std::string* uuid = textAt(command->arguments(), 0);
  if (!uuid) return;
  auto it = _XHRConnections.find(*uuid);
  if (it != _XHRConnections.end()) it->second->abort();
}

void PGXHR::overrideMimeType(const std::shared_ptr<PGMethod>& command) {
  const Json& arguments = command->arguments();
  const std::string* uuid = textAt(arguments, 0);
  if (!uuid) return;
  auto connection = getXHR(*uuid);
  if (const std::string* type = textAt(arguments, 1)) connection->setOverrideMimeType(*type);
}

void PGXHR::connectionEnd(const PGXHRConnection& connection) {
  auto it = _XHRConnections.find(connection.UUID());
  if (it != _XHRConnections.end() && it->second.get() == &connection) _XHRConnections.erase(it);
}

void PGXHR::stopXhr() {
  auto connections = std::move(_XHRConnections);
  _XHRConnections.clear();
  for (auto& [uuid, connection] : connections) connection->abort();
}

std::optional<std::size_t> PGXHR::callbackArgumentIndex(const std::string& operation) const {
  if (operation == "send") return 1;
  return std::nullopt;
}

void PGXHR::registerClass() {
  objc::ClassBuilder<PGXHR>("PGXHR")
      .superclass("PGPlugin")
      .method("open:", &PGXHR::open)
      .method("send:", &PGXHR::send)
      .method("abort:", &PGXHR::abort)
      .method("overrideMimeType:", &PGXHR::overrideMimeType)
      .registerClass();
}
