#include "app/HostVideoEditor.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/JsonBoxing.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UrlObject.h"
#include "platform/objc/Array.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Number.h"
#include "runtime/bridge/SLXPageBridge.h"
#include "runtime/core/PTPathUtil.h"

namespace fs = std::filesystem;

namespace {

// A page path or file URL to a system path inside the sandbox; nothing when refused.
std::optional<std::string> sandboxPath(const std::string& path) {
  return PTPathUtil::absolutePath(path, nullptr);
}

// An existing file a page may read.
std::optional<std::string> readablePath(const std::string& path) {
  auto sys = sandboxPath(path);
  std::error_code ec;
  if (!sys || !fs::is_regular_file(*sys, ec)) return std::nullopt;
  return sys;
}

objc::Id boxAttribute(const Json& value, std::string& refusal) {
  if (value.is_boolean()) return std::make_shared<objc::Number>(value.get<bool>());
  if (value.is_number_float()) return std::make_shared<objc::Number>(value.get<double>());
  if (value.is_number_unsigned()) {
    return std::make_shared<objc::Number>(value.get<unsigned long long>());
  }
  if (value.is_number()) return std::make_shared<objc::Number>(value.get<long long>());
  bool texts = value.is_array() && !value.empty();
  for (const Json& item : texts ? value : Json::array()) texts = texts && item.is_string();
  if (!texts) return ns::boxJson(value);
  std::vector<objc::Id> urls;
  for (const Json& item : value) {
    auto path = readablePath(item.get<std::string>());
    if (!path) {
      refusal = "\"" + item.get<std::string>() + "\" is missing or outside the sandbox";
      return nullptr;
    }
    urls.push_back(std::make_shared<ns::UrlObject>(ns::Url::fileUrlWithPath(*path, false)));
  }
  return std::make_shared<objc::Array>(std::move(urls));
}

}  // namespace

std::optional<HostVideoEditor::Request> HostVideoEditor::resolve(const Json& request,
                                                                 const SLXPageBridge& bridge,
                                                                 std::string& refusal) {
  Request resolved;
  resolved.callbackId = request.at("callback").get<std::string>();

  std::string src;
  const Json& source = request.at("src");
  if (source.is_string()) {
    src = source.get<std::string>();
  } else {
    const std::string pick = source.at("answer").get<std::string>();
    const Json* answer = bridge.lastAnswer(pick);
    const Json* files = answer && answer->is_object() && answer->contains("message") &&
                                answer->at("message").is_object() &&
                                answer->at("message").contains("files")
                            ? &answer->at("message").at("files")
                            : nullptr;
    if (!files || !files->is_array() || files->empty() || !files->at(0).is_string()) {
      refusal = "the answer to \"" + pick + "\" names no file";
      return std::nullopt;
    }
    src = files->at(0).get<std::string>();
  }
  auto srcPath = readablePath(src);
  if (!srcPath) {
    refusal = "\"" + src + "\" is missing or outside the sandbox";
    return std::nullopt;
  }
  resolved.srcPath = *srcPath;

  const std::string dst = request.at("dst").get<std::string>();
  auto dstPath = sandboxPath(dst);
  if (!dstPath || !PTPathUtil::allowsWritePath(*dstPath, nullptr)) {
    refusal = "\"" + dst + "\" cannot be written";
    return std::nullopt;
  }
  resolved.dstPath = *dstPath;

  if (request.contains("operationType")) {
    resolved.operationType = request.at("operationType").get<unsigned long>();
  }
  if (request.contains("defaultOperationType")) {
    resolved.defaultOperationType = request.at("defaultOperationType").get<unsigned long>();
  }
  if (request.contains("minClippingDuration")) {
    resolved.minClippingDuration = request.at("minClippingDuration").get<double>();
  }
  if (auto attrs = request.find("attrs"); attrs != request.end()) {
    std::vector<objc::Dictionary::Entry> entries;
    for (const auto& [key, value] : attrs->items()) {
      objc::Id boxed = boxAttribute(value, refusal);
      if (!refusal.empty()) return std::nullopt;
      entries.emplace_back(key, std::move(boxed));
    }
    resolved.attrs = std::make_shared<objc::Dictionary>(std::move(entries));
  }
  return resolved;
}

bool HostVideoEditor::play(const Json& request, SLXPageBridge& bridge, std::string& error) {
  std::string refusal;
  auto resolved = resolve(request, bridge, refusal);
  if (!resolved) {
    bridge.answer(request.at("callback").get<std::string>(),
                  Json{{"status", 2}, {"message", {{"code", -1}, {"message", refusal}}}});
    return true;
  }
  error = "the video editor is not part of this build";
  return false;
}
