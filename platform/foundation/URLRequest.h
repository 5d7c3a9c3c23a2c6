#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ns {

// What one HTTP request asks for: the description URLSession works from. Plain value type.
struct URLRequest {
  using Seconds = std::chrono::duration<double>;
  using HeaderFields = std::vector<std::pair<std::string, std::string>>;

  // Absolute "http" or "https" URL.
  std::string url;
  std::string httpMethod = "GET";
  // Fields the caller sets, in order. A name that is not an HTTP token, or a name or value with
  // CR, LF or NUL, fails the request before anything is sent. "Host", "Content-Length",
  // "Transfer-Encoding" and "Connection" are the client's own and are ignored; "Authorization"
  // and "Cookie" go only to the host of `url`, never after a redirect to another one.
  HeaderFields headerFields;
  // Sent with every method but GET and HEAD; nullptr sends none.
  std::shared_ptr<const std::string> httpBody;
  // Idle time-out on the shared clock: the request fails when no byte moves for this long,
  // connecting included. A steady transfer may take as long as it takes.
  Seconds timeoutInterval{60};
  // Credentials for a basic or digest challenge of the first URL's host; never sent to another.
  std::optional<std::string> user;
  std::optional<std::string> password;
};

}  // namespace ns
