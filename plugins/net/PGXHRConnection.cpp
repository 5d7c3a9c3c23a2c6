#include "plugins/net/PGXHRConnection.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TextDecoder.h"
#include "plugins/net/PGXHR.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/Strings.h"

namespace {

constexpr int kUndecodableStatus = 406;
constexpr std::int64_t kMaxReserve = std::int64_t{256} << 20;

// GBK and GB2312 are subsets of GB18030, so their text decodes as GB18030.
bool namesChineseEncoding(const std::string& text) {
  const std::string lower = ns::str::lowercased(text);
  return lower.find("gbk") != std::string::npos || lower.find("gb2312") != std::string::npos ||
         lower.find("gb18030") != std::string::npos;
}

}  // namespace

std::shared_ptr<PGXHRConnection> PGXHRConnection::create() {
  std::shared_ptr<PGXHRConnection> connection(new PGXHRConnection);
  connection->setDelegate(std::static_pointer_cast<PTNetConnectionDelegate>(connection));
  return connection;
}

PGXHRConnection::PGXHRConnection() = default;
PGXHRConnection::~PGXHRConnection() = default;

void PGXHRConnection::setOverrideMimeType(const std::string& mimeType) {
  overrideMimeType_ = ns::str::lowercased(mimeType);
}

std::optional<std::string> PGXHRConnection::responseText() const {
  if (!decoder_ || !decoder_->isComplete()) return std::nullopt;
  return decoder_->text();
}

void PGXHRConnection::open() {
  received_ = 0;
  decoder_.reset();
}

void PGXHRConnection::send() { start(); }

void PGXHRConnection::abort() {
  decoder_.reset();
  mCallbackid_.clear();
  contentLength_ = 0;
  received_ = 0;
  reset();
}

void PGXHRConnection::sendEvent(Json event, bool keepCallback) {
  auto owner = bridge();
  if (!owner || mCallbackid_.empty()) return;
  // The body text travels by move: a large response is not copied on its way to the page.
  auto result = SLXPluginResult::resultWithStatus_messageAsDictionary(omvi::core::CommandStatus::OK,
                                                                      std::move(event));
  result->setKeepCallback(keepCallback);
  owner->toCallback(mCallbackid_, std::move(*result));
}

void PGXHRConnection::netConnection(PTNetConnection&, const ns::HTTPURLResponse& response) {
  statusCode_ = response.statusCode;
  const std::int64_t expected = response.expectedContentLength();
  contentLength_ = expected == -1 ? 0 : expected;

  textEncoding_ = 1;
  if (overrideMimeType_ && namesChineseEncoding(*overrideMimeType_)) textEncoding_ = 0;
  if (auto charset = response.textEncodingName(); charset && namesChineseEncoding(*charset)) {
    textEncoding_ = 0;
  }
  decoder_ = std::make_unique<ns::TextDecoder>(
      textEncoding_ == 1 ? ns::TextDecoder::Encoding::UTF8 : ns::TextDecoder::Encoding::GB18030);
  // A declared length is only a hint, and a lying one must not reserve without bound.
  if (expected > 0) {
    decoder_->reserve(static_cast<std::size_t>(std::min<std::int64_t>(expected, kMaxReserve)));
  }

  // A name given twice keeps its first place and its last value, as in a JSON object.
  std::vector<std::pair<std::string_view, std::string_view>> header;
  header.reserve(response.headerFields.size());
  for (const auto& field : response.headerFields) {
    auto same = std::find_if(header.begin(), header.end(),
                             [&](const auto& kept) { return kept.first == field.first; });
    if (same == header.end()) {
      header.emplace_back(field.first, field.second);
    } else {
      same->second = field.second;
    }
  }
  const std::string statusText = ns::HTTPURLResponse::localizedStringForStatusCode(statusCode_);
  // Written as text: every request has this event, and a JSON tree of it cost more than the text.
  writeEvent(true, [&](std::string& out) {
    out += "\"";
    out += g_slx_string_readyState;
    out += "\":3,\"";
    out += g_slx_string_status;
    out += "\":";
    out += std::to_string(statusCode_);
    out += ",\"";
    out += g_slx_string_header;
    out += "\":{";
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (i > 0) out.push_back(',');
      ns::json::appendString(out, header[i].first);
      out.push_back(':');
      ns::json::appendString(out, header[i].second);
    }
    out += "},\"";
    out += g_slx_string_statusText;
    out += "\":";
    ns::json::appendString(out, statusText);
    out += expected != -1 ? ",\"lengthComputable\":true,\"" : ",\"lengthComputable\":false,\"";
    out += g_slx_string_totalSize;
    out += "\":";
    out += std::to_string(contentLength_);
  });
}

void PGXHRConnection::writeEvent(bool keepCallback,
                                 const std::function<void(std::string&)>& message) {
  auto owner = bridge();
  auto frame = owner ? owner->JSFrameContext() : nullptr;
  if (!frame || mCallbackid_.empty()) return;
  frame->toCallbackWritten(mCallbackid_, keepCallback, 512, [&](std::string& out) {
    out += "{\"status\":";
    out += std::to_string(static_cast<int>(omvi::core::CommandStatus::OK));
    out += ",\"message\":{";
    message(out);
    out += keepCallback ? "},\"keepCallback\":true}" : "},\"keepCallback\":false}";
  });
}

void PGXHRConnection::netConnection(PTNetConnection& connection, const ns::Data& data) {
  if (!decoder_) decoder_ = std::make_unique<ns::TextDecoder>(ns::TextDecoder::Encoding::UTF8);
  decoder_->append(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  received_ += data.size();
  if (!decoder_->isComplete()) {
    return sendEvent(Json{{g_slx_string_readyState, 3}, {g_slx_string_revSize, received_}}, true);
  }
  // The whole text so far goes into the page's answer: written once, from the decoder's own
  // text, into what the page keeps, instead of copied into an event and serialised from there.
  auto owner = bridge();
  auto frame = owner ? owner->JSFrameContext() : nullptr;
  if (frame && !mCallbackid_.empty()) {
    const std::string& text = decoder_->text();
    // Room for the whole body's answer from the first: each answer is longer than the last, and
    // one block written over again costs no fresh memory. A lying length is bounded.
    const std::size_t room = std::max<std::size_t>(
        text.size(),
        static_cast<std::size_t>(std::clamp<std::int64_t>(contentLength_, 0, kMaxReserve)));
    frame->toCallbackWritten(mCallbackid_, true, room + room / 16 + 128, [&](std::string& out) {
      out += "{\"status\":";
      out += std::to_string(static_cast<int>(omvi::core::CommandStatus::OK));
      out += ",\"message\":{\"";
      out += g_slx_string_readyState;
      out += "\":3,\"";
      out += g_slx_string_responseText;
      out += "\":";
      ns::json::appendString(out, text);
      out += ",\"";
      out += g_slx_string_revSize;
      out += "\":";
      out += std::to_string(received_);
      out += "},\"keepCallback\":true}";
    });
  }
  // The last bytes' text is needed nowhere else.
  if (connection.isReceivingLastData()) (void)decoder_->takeText();
}

void PGXHRConnection::netConnectionFinished(PTNetConnection&) {
  // Asked without copying the text out.
  if (received_ > 0 && !(decoder_ && decoder_->isComplete())) {
    statusCode_ = kUndecodableStatus;
    return fail();
  }
  contentLength_ = static_cast<std::int64_t>(received_);
  writeEvent(false, [&](std::string& out) {
    out += "\"";
    out += g_slx_string_readyState;
    out += "\":4,\"";
    out += g_slx_string_revSize;
    out += "\":";
    out += std::to_string(contentLength_);
  });
  end();
}

void PGXHRConnection::netConnection(PTNetConnection&, const ns::Error&) { fail(); }

void PGXHRConnection::fail() {
  sendEvent(Json{{g_slx_string_readyState, 4},
                 {g_slx_string_status, statusCode_},
                 {g_slx_string_error, true}},
            false);
  end();
}

void PGXHRConnection::end() {
  auto self = std::static_pointer_cast<PGXHRConnection>(shared_from_this());
  abort();
  if (auto owner = bridge()) owner->connectionEnd(*self);
}
