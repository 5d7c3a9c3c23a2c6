// The lab's video stage: the video editor's result object.
#include <memory>

#include "editor/video/MZVideoEdit.h"
#include "platform/avfoundation/Asset.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/UIImage.h"
#include "runtime/core/PGMethod.h"
#include "tests/editor/toolkit/lab/PGToolkitLab.h"

namespace {

struct Input {
  std::string callbackId;
  Json options = Json::object();
};

// Parses the same way as the main lab file: callback id from args[0] and options from args[1],
// with defaults otherwise.
Input inputOf(const std::shared_ptr<PGMethod>& command) {
  Input input;
  const Json& args = command->arguments();
  if (args.is_array() && !args.empty() && args[0].is_string()) input.callbackId = args[0].get<std::string>();
  if (args.is_array() && args.size() > 1 && args[1].is_object()) input.options = args[1];
  return input;
}

// Returns null for a missing image, so scripts can tell absence from a zero size; otherwise
// returns [width, height].
Json sizeOf(const std::shared_ptr<ui::Image>& image) {
  if (!image) return nullptr;
  return Json::array({image->size().width, image->size().height});
}

}  // namespace

// "src" must be readable. "url" is optional, but when present it must also resolve to a readable
// path and becomes the file URL passed to MZVideoEdit. The answer reports the edit's duration and
// the sizes of its preview and poster images, each null when absent.
void PGToolkitLab::videoEdit(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto src = toolkit_lab::readableFile(in.options, appContext());
  if (!src) return refuse(in.callbackId, "no video at \"src\"");
  std::optional<ns::Url> exported;
  if (in.options.contains("url")) {
    auto url = toolkit_lab::readablePathIn(in.options["url"], appContext());
    if (!url) return refuse(in.callbackId, "no file at \"url\"");
    exported = ns::Url::fileUrlWithPath(*url);
  }
  MZVideoEdit edit(av::Asset::assetWithPath(*src), exported, nullptr);
  answer(in.callbackId, {{"duration", edit.duration()},
                         {"preview", sizeOf(edit.editPreviewImage())},
                         {"poster", sizeOf(edit.editPosterImage())}});
}
