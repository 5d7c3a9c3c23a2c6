#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "runtime/kit/PTNetConnection.h"
#include "runtime/kit/PTNetConnectionDelegate.h"

namespace ns {
class TextDecoder;
}

class PGXHR;

// One page request of the "XMLHttpRequest" feature: a PTNetConnection that is its own delegate
// and turns the reports of its transfer into the page's events (headers received, body progress,
// done, failed) on the callback id given by send. The body decodes as UTF-8, or as GB18030 for
// the Chinese encodings. The owning plug-in is held weakly: once it is gone, or the connection
// was aborted, nothing reaches the page. Main thread.
class PGXHRConnection : public PTNetConnection, public PTNetConnectionDelegate {
 public:
  static std::shared_ptr<PGXHRConnection> create();
  ~PGXHRConnection() override;

  const std::string& UUID() const { return UUID_; }
  void setUUID(std::string uuid) { UUID_ = std::move(uuid); }
  std::shared_ptr<PGXHR> bridge() const { return bridge_.lock(); }
  void setBridge(const std::shared_ptr<PGXHR>& bridge) { bridge_ = bridge; }
  const std::string& mCallbackid() const { return mCallbackid_; }
  void setMCallbackid(std::string callbackId) { mCallbackid_ = std::move(callbackId); }
  std::int64_t contentLength() const { return contentLength_; }
  const std::optional<std::string>& overrideMimeType() const { return overrideMimeType_; }
  // Stored lower-cased.
  void setOverrideMimeType(const std::string& mimeType);
  // The whole body decoded so far, until the last bytes' text went to the page; nothing when it
  // does not decode (yet).
  std::optional<std::string> responseText() const;
  // 1 decodes as UTF-8, 0 as GB18030.
  int textEncoding() const { return textEncoding_; }
  int statusCode() const { return statusCode_; }

  // Empties the received bytes for a new request.
  void open();
  // Starts the transfer.
  void send();
  // Drops the transfer and what it received; no event.
  void abort();

  void netConnection(PTNetConnection& connection, const ns::HTTPURLResponse& response) override;
  void netConnection(PTNetConnection& connection, const ns::Data& data) override;
  void netConnectionFinished(PTNetConnection& connection) override;
  void netConnection(PTNetConnection& connection, const ns::Error& error) override;

 private:
  PGXHRConnection();
  void sendEvent(Json event, bool keepCallback);
  // An event of the request written as JSON text: `message` writes its members.
  void writeEvent(bool keepCallback, const std::function<void(std::string&)>& message);
  void fail();
  void end();

  std::uint64_t received_ = 0;
  std::string UUID_;
  std::weak_ptr<PGXHR> bridge_;
  std::string mCallbackid_;
  std::int64_t contentLength_ = 0;
  std::optional<std::string> overrideMimeType_;
  std::unique_ptr<ns::TextDecoder> decoder_;
  int textEncoding_ = 1;
  int statusCode_ = 0;
};
