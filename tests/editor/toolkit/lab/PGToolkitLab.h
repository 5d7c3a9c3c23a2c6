#pragma once

#include <memory>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "runtime/core/PGPlugin.h"

class JRFilterBar;
class MZDataFilterImageView;
class MZStickerBar;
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
  // {"frame", "groups": [{"title", "contents": [token, http(s) URL or app path]}]}: a sticker
  // bar; every pick answers {"event": "select", "width", "height"} on the kept callback.
  void showStickerBar(const std::shared_ptr<PGMethod>& command);
  // {}: the shown bar's {"titles", "groups": [[{"content", "state", "type"}]]}.
  void stickerBarState(const std::shared_ptr<PGMethod>& command);
  // {"frame", "types", "selected", "src"}: a filter bar of the picture's thumbnails; every
  // choice answers {"event": "select", "type", "hasImage"} on the kept callback.
  void showFilterBar(const std::shared_ptr<PGMethod>& command);

  // Answers a kept callback (the bars' listeners).
  void keep(const std::string& callbackId, const Json& result);

 private:
  void answer(const std::string& callbackId, const Json& result);
  void refuse(const std::string& callbackId, const std::string& message);
  std::shared_ptr<ui::ViewController> presentedController();

  std::weak_ptr<MZDataFilterImageView> shown_;
  std::weak_ptr<MZStickerBar> stickerBar_;
  std::weak_ptr<JRFilterBar> filterBar_;
  // The bars' delegates and data source.
  std::shared_ptr<void> stickerListener_;
  std::shared_ptr<void> filterListener_;
  std::weak_ptr<ui::ViewController> stage_;
};
