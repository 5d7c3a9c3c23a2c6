#pragma once

#include <memory>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "runtime/core/PGPlugin.h"

class MZDataFilterImageView;
class MZMEVideoView;
class MZStickerView;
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
  // {"src", "frame"}: a GIF view showing the file.
  void showGif(const std::shared_ptr<PGMethod>& command);
  // {"src", "frame"}: a video view playing the file; videoState → {"status", "playing",
  // "duration", "time"}.
  void showVideo(const std::shared_ptr<PGMethod>& command);
  void videoState(const std::shared_ptr<PGMethod>& command);
  // {"frame"}: an empty sticker canvas.
  void showStickerCanvas(const std::shared_ptr<PGMethod>& command);
  // {"image"} or {"text", "colorIndex", "background"} → {"coachMark", "displaySize"}.
  void addSticker(const std::shared_ptr<PGMethod>& command);
  // → {"stickers": [{"center", "scale", "rotation", "active"}], "enable", "removeTarget",
  // "selected"}; points in canvas points.
  void stickerState(const std::shared_ptr<PGMethod>& command);
  // The canvas's edit data archived, read back and restored onto a new canvas.
  void roundTripStickers(const std::shared_ptr<PGMethod>& command);
  // {"rects": [[x, y, w, h]...], "tips": [...], "times"?} → {"coachMark", "overlays"}.
  void showTips(const std::shared_ptr<PGMethod>& command);

 private:
  void answer(const std::string& callbackId, const Json& result);
  void refuse(const std::string& callbackId, const std::string& message);
  std::shared_ptr<ui::ViewController> presentedController();

  std::weak_ptr<MZDataFilterImageView> shown_;
  std::weak_ptr<ui::ViewController> stage_;
  std::weak_ptr<MZMEVideoView> video_;
  std::weak_ptr<MZStickerView> canvas_;
};
