#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "runtime/core/PGPlugin.h"

class MZDataFilterImageView;
class MZFilterVideoExportSession;
class PGMethod;
namespace ui {
class ViewController;
}

// The "ToolkitLab" feature of toolkit-lab: shows editing-toolkit components in a plain
// full-screen controller and answers what they produced, so page scripts can test them without
// an editor. Each operation takes [callback id, options]; it answers status 1 with its result,
// or 2 (writing nothing) for bad input. Main thread.
class PGToolkitLab : public PGPlugin {
 public:
  static void registerClass();

  // {"src", "type", "dst"}: the picture through filter type 0-12, written to dst.
  void filterImage(const std::shared_ptr<PGMethod>& command);
  // {"src", "orientation", "mode", "width", "height", "dst"}: the forced-decoding redraw.
  void redraw(const std::shared_ptr<PGMethod>& command);
  // {"src", "orientation", "contextType", "filterType", "frame"}: the display view on screen.
  void showImage(const std::shared_ptr<PGMethod>& command);
  // {"dst"}: the shown view's filtered export (a GIF for several frames, else a PNG).
  void renderOut(const std::shared_ptr<PGMethod>& command);
  // {"src", "dst", "start", "duration", "rate", "originalSound", "music": [paths], "filterType",
  // "overlay": {"png", "size": [w, h]}, "cancelAfter" (a progress)}: the edited-video export;
  // answers once {"error": null or {"domain", "code", "message"}, "progress": [values]}.
  void exportVideo(const std::shared_ptr<PGMethod>& command);
  // {"src"}: {"degrees", "displaySize": [w, h], "firstImage": {"width", "height"} or null}.
  void assetInfo(const std::shared_ptr<PGMethod>& command);

 private:
  void answer(const std::string& callbackId, const Json& result);
  void refuse(const std::string& callbackId, const std::string& message);
  std::shared_ptr<ui::ViewController> presentedController();

  std::weak_ptr<MZDataFilterImageView> shown_;
  std::weak_ptr<ui::ViewController> stage_;
  std::vector<std::shared_ptr<MZFilterVideoExportSession>> exports_;
};
