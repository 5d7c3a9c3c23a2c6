// The video editor's caller: nothing in the app opens the editor, so a "videoEditor" line plays
// the call its caller would make (app/HostVideoEditor.h).

#include <algorithm>

#include "runtime/bridge/Choices.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"
#include "runtime/bridge/VideoEditorRequest.h"

namespace omvi::bridge {
namespace {

// What is wrong with a "videoEditor" request; empty when nothing is.
std::string videoEditorError(const Json& request) {
  if (!request.is_object()) return "\"videoEditor\" is an object";
  const auto& keys = videoEditorKeys();
  for (const auto& [key, value] : request.items()) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      return "\"videoEditor\" has no key " + Json(key).dump() + nearestHint(key, keys);
    }
  }
  auto text = [&](const char* key) {
    auto it = request.find(key);
    return it != request.end() && it->is_string() && !it->get<std::string>().empty();
  };
  if (!text("callback")) return "\"videoEditor\" needs a \"callback\" id";
  auto src = request.find("src");
  bool answer = src != request.end() && src->is_object() && src->contains("answer") &&
                src->at("answer").is_string();
  if (!text("src") && !answer) {
    return "\"videoEditor\" needs a \"src\": a path, a file URL or {\"answer\": CBID}";
  }
  if (!text("dst")) return "\"videoEditor\" needs a \"dst\" path";
  for (const char* key : {"operationType", "defaultOperationType"}) {
    auto it = request.find(key);
    if (it != request.end() && !it->is_number_unsigned()) {
      return "\"" + std::string(key) + "\" is a whole number of 0 or more";
    }
  }
  auto min = request.find("minClippingDuration");
  if (min != request.end() && !min->is_number()) return "\"minClippingDuration\" is seconds";
  auto attrs = request.find("attrs");
  if (attrs != request.end() && !attrs->is_object()) return "\"attrs\" is an object";
  return {};
}

}  // namespace

const std::vector<std::string>& videoEditorKeys() {
  static const std::vector<std::string> keys = {
      "callback",           "src", "dst", "operationType", "defaultOperationType", "attrs",
      "minClippingDuration"};
  return keys;
}

namespace {

// Opens the editor with the line's request, its answers going to the request's callback id.
ns::Result<void> playVideoEditor(PageBridge& bridge, const PageCommand& command,
                                 const std::string& callbackId) {
  return bridge.openVideoEditor(command.line.at("videoEditor"), callbackId);
}

// "videoEditor": the request its caller would make.
ns::Result<PlayStep> parseVideoEditor(const Json& line, const PageCommand&) {
  const Json& request = line["videoEditor"];
  if (auto error = videoEditorError(request); !error.empty()) {
    return lineError(error);
  }
  return PlayStep(playVideoEditor, request.at("callback").get<std::string>());
}

}  // namespace

void addVideoEditorCommands(CommandTable& table) {
  table.add(CommandEntry{"videoEditor", CommandTable::kUser, parseVideoEditor});
}

}  // namespace omvi::bridge
