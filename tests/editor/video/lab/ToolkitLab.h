#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/Rect.h"
#include "runtime/core/PGPlugin.h"

class JRFilterBar;
class MZDataFilterImageView;
class MZFilterVideoExportSession;
class MZStickerBar;
class MZMEVideoView;
class MZStickerItem;
class MZStickerView;
class MZVideoClippingView;
class MZVideoEditingView;
class PGMethod;
namespace omvi::core {
class CoreApp;
}  // namespace omvi::core
namespace ui {
class ViewController;
}

// What the lab's files share: paths from the page through the sandbox policy, frames.
namespace toolkit_lab {
// The readable file at the options' "src".
std::optional<std::string> readableFile(const Json& options,
                                        const std::shared_ptr<omvi::core::CoreApp>& app);
// A readable path named by a path text.
std::optional<std::string> readablePathIn(const Json& value,
                                          const std::shared_ptr<omvi::core::CoreApp>& app);
// The writable path at the options' "dst".
std::optional<std::string> writableFile(const Json& options,
                                        const std::shared_ptr<omvi::core::CoreApp>& app);
// The options' "frame" [x, y, width, height]; `fallback` without one; nothing when malformed.
std::optional<cg::Rect> frameIn(const Json& options, const cg::Rect& fallback);
bool writeFile(const std::vector<std::uint8_t>& data, const std::string& path);
// A white text sticker as the sticker canvas commands make them.
std::shared_ptr<MZStickerItem> textStickerItem(const std::string& text);
}  // namespace toolkit_lab

namespace omvi::testing {

// The "ToolkitLab" feature of editor-lab: shows editing-toolkit components in a plain
// full-screen controller and answers what they produced, so page scripts can test them without
// an editor. Each operation takes [callback id, options]; it answers status 1 with its result,
// or 2 (writing nothing) for bad input. Main thread.
class ToolkitLab : public PGPlugin {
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

  // {"colorIndex"}: the text bar as an editor shows it; answers once, at OK or cancel.
  void showTextBar(const std::shared_ptr<PGMethod>& command);

  // {"src", "dst", "start", "duration", "rate", "originalSound", "music": [paths], "filterType",
  // "overlay": {"png", "size": [w, h]}, "cancelAfter" (a progress)}: the edited-video export;
  // answers once {"error": null or {"domain", "code", "message"}, "progress": [values]}.
  void exportVideo(const std::shared_ptr<PGMethod>& command);
  // {"src"}: {"degrees", "displaySize": [w, h], "firstImage": {"width", "height"} or null}.
  void assetInfo(const std::shared_ptr<PGMethod>& command);
  // {"url"}: a plain GET through the download manager, no cache; answers once {"bytes": the
  // body's length or null, "error": null or {"domain", "code"}, "url"}.
  void requestURL(const std::shared_ptr<PGMethod>& command);
  // {"src", "url"}: the video editor's result for the source and the exported file (the
  // source when "url" is missing): {"duration", "preview": [w, h], "poster": [w, h]}.
  void videoEdit(const std::shared_ptr<PGMethod>& command);
  // {"src", "frame"}: the video editor's stage (a clipping view) playing the file; answers once
  // the player is ready ({"ready": true, "totalDuration", "frame"}) or failed ({"ready": false,
  // "error"}).
  void showVideoStage(const std::shared_ptr<PGMethod>& command);
  // {"drawEnable", "text", "filterType", "start", "end", "rate", "mute", "music": [paths],
  // "editData"}: each given one applied through the editing calls or the stage's setters.
  void stageEdit(const std::shared_ptr<PGMethod>& command);
  // → {"ready", "playing", "time", "totalDuration", "startTime", "endTime", "rate", "editData"}.
  void stageState(const std::shared_ptr<PGMethod>& command);
  // {"dst"}: the overlay the export would burn in, as a PNG → {"overlay": [w, h] or null}.
  void stageOverlay(const std::shared_ptr<PGMethod>& command);

  // {"src", "frame", "min", "max"}: the video editing canvas in a plain controller that is its
  // player delegate; answers once the player is ready ({"ready": true, "totalDuration"}) or
  // failed ({"ready": false, "error"}).
  void showVideoCanvas(const std::shared_ptr<PGMethod>& command);
  // {"audio": [{"title", "file" or "url", "enable"}], "rate", "editData", "clip": bool,
  // "cancelClip": true, "audioBar": true}: each given one applied; "audioBar" opens the audio
  // bar as the video editor does, its OK applying the list.
  void canvasCall(const std::shared_ptr<PGMethod>& command);
  // → {"clipping", "startTime", "endTime", "totalDuration", "gridRange": [location, length],
  // "labels": [start, end, length], "frames", "audio": [{"title", "url", "enable", "original"}],
  // "editData"}.
  void canvasState(const std::shared_ptr<PGMethod>& command);
  // The canvas's export; answers once {"file", "error", "progress": [values]}.
  void canvasExport(const std::shared_ptr<PGMethod>& command);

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
  std::shared_ptr<void> textBarSession_;
  std::weak_ptr<MZMEVideoView> video_;
  std::weak_ptr<MZStickerView> canvas_;
  std::vector<std::shared_ptr<MZFilterVideoExportSession>> exports_;
  std::weak_ptr<MZVideoClippingView> videoStage_;
  std::shared_ptr<void> stageListener_;
  std::weak_ptr<MZVideoEditingView> videoCanvas_;
  // Kept alive by its presentation only, so it goes with the app's windows.
  std::weak_ptr<class ToolkitLabCanvasController> canvasController_;
};

}  // namespace omvi::testing
