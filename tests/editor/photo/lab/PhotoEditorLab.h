#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "runtime/core/PGPlugin.h"

class MZDrawView;
class MZClippingView;
class MZGridView;
class PGMethod;
namespace ui {
class ViewController;
}

namespace omvi::testing {

// The "PhotoEditorLab" feature of editor-lab: shows photo-editor components in a plain
// full-screen controller so page scripts can drive and check them without an editor. Each
// operation takes [callback id, options]; it answers status 1 with its result, or 2 for bad input.
// Main thread.
class PhotoEditorLab : public PGPlugin {
 public:
  static void registerClass();

  // {"src"?, "frame", "rect"?, "controlSize"?, "horizontal"?, "angle"?, "ratio"?, "cropSize"?}:
  // the crop grid over the picture; answers its state. "cropSize" [W, H] selects the one-entry
  // list of a crop-to-size preset.
  void showGrid(const std::shared_ptr<PGMethod>& command);
  // {"gridRect", "aspectRatio", "titles", "dragging", "events"} of the grid shown last.
  void gridState(const std::shared_ptr<PGMethod>& command);
  // {"title", "type"}: a notice dropping in from the top.
  void showNotice(const std::shared_ptr<PGMethod>& command);
  // {"anchor": [X, Y, W, H] | "point": [X, Y], "items": [{"title", "selected"?}]}: a drop-down
  // menu; answers {"event": "shown"} and then {"event": "tap", "index"} for each row tapped, on
  // the same callback.
  void showDropMenu(const std::shared_ptr<PGMethod>& command);
  // {"src", "frame", "brush" (class name), "color"? "#RRGGBB", "width"?, "patterns"?}: a draw
  // view over the picture fitted into the frame, with a fresh brush cache; answers its state,
  // for the mosaic, blur, smear and eraser brushes once their photo pattern is loaded.
  void showDrawView(const std::shared_ptr<PGMethod>& command);
  // {"count", "canUndo", "drawing", "tracks": [{"class", "level", "width", "points"}],
  // "events"} of the draw view shown last.
  void drawState(const std::shared_ptr<PGMethod>& command);
  // Undoes the last stroke; answers the state.
  void drawUndo(const std::shared_ptr<PGMethod>& command);
  // Puts a new draw view made from the shown one's edit data in its place; answers the state.
  void drawReload(const std::shared_ptr<PGMethod>& command);
  // {"type", "brush"?, "stamp"?, "colorIndex"?}: the editing toolbar at the bottom of the stage;
  // answers {"event": "shown", "items"} and then each delegate call on the same callback:
  // {"event": "main" | "revoke", "index"}, {"event": "sub", "section", "row"}, {"event":
  // "color", "color"}, {"event": "brush", "class", "scale"?}, {"event": "rate", "rate"}.
  void showEditToolbar(const std::shared_ptr<PGMethod>& command);

  // {"src", "frame", "area": [X, Y, W, H], "cropToSize"?, "useGesture"?}: a clipping view with
  // the picture in a full-screen container, its edit area `area`; "cropToSize" [W, H] marks it
  // as cropping to size and gives the picker manager that crop option; "useGesture" false keeps
  // its own pan and pinch off, as outside crop mode (on by default). Answers the clipping state.
  void showClippingView(const std::shared_ptr<PGMethod>& command);
  // {"op": "setCropRect" | "zoomIn" | "zoomOut" | "rotate" | "reset" | "resetTo" | "cancel" |
  // "saveData" | "restoreData", "rect"?} → {"frame", "zoomScale", "minimumZoomScale",
  // "maximumZoomScale", "contentOffset", "contentSize", "angle", "canReset", "events"}.
  // "restoreData" puts a new clipping view with the saved data in place of the shown one.
  void clipping(const std::shared_ptr<PGMethod>& command);
  // {"call": an editing call, "value"?}: made on the clipping view; answers {"value"} with what
  // it returns (null for none).
  void editing(const std::shared_ptr<PGMethod>& command);
  // {"rect", "radians", "dst"}: the layers' overlay inside `rect` written as PNG; answers
  // {"dst", "size"} or {"dst": null} when there is no overlay.
  void overlay(const std::shared_ptr<PGMethod>& command);

  // {"src", "frame", "cropSize"?: [W, H], "resize"?}: the editing canvas over the stage as the
  // photo editor builds it; with "cropSize" cropping to that size (fixed ratio, crop mode open,
  // a stand-in editor that shows the picture the canvas turns). Answers the canvas state.
  void showCanvas(const std::shared_ptr<PGMethod>& command);
  // {"op": "clip" | "unclip" | "cancelClip" | "rotate" | "reset" | "ratio" | "state", "index"?,
  // "animated"?} → {"clipping", "clippingRect", "gridRect", "pixelText", "canReset",
  // "aspectRatioIndex", "events"}.
  void canvas(const std::shared_ptr<PGMethod>& command);
  // {"dst", "edit"?}: the rendered picture written as PNG at "dst"; with "edit" the edit result
  // made from it: "<edit>.preview.png", "<edit>.poster.png" and its data ("<edit>.jpg" or
  // ".gif"). Answers {"dst", "size", "edit"?: {"preview", "poster", "data", "type",
  // "hasEditData"}}.
  void render(const std::shared_ptr<PGMethod>& command);
  // {"canRotate"?, "canRatio"?, "enableReset"?, "cropToSize"?: [W, H]}: the crop bar at the
  // bottom of the stage, its data source answering only the flags given, the ratio shown
  // selected; answers {"event": "shown", "frame", "buttons", "enableReset"} and then each tap as
  // {"event", "clickViewRect"} on the same callback.
  void showClipToolbar(const std::shared_ptr<PGMethod>& command);

  // {"src", "operationType"?, "defaultOperationType"?, "attrs"?, "crop"?: [W, H], "pageSheet"?}:
  // the photo editor with the picture (an animated GIF with its frame delays) pushed onto a
  // navigation controller presented full screen, or as a page sheet with "pageSheet" true; the
  // navigation bar hides under the editor's own top bar. "attrs" are its start settings by key
  // (whole numbers and true or false as they are; other values are passed as text, which the
  // editor reports as wrongly typed). "crop" gives it and the picker manager the option of that
  // crop size and installs recording crop blocks on the manager. Every delegate call and block
  // is answered on the kept callback and pops the editor: {"event": "finish", "edit": null |
  // {"preview", "poster", "data", "durations", "hasEditData"}} (the first three the files written
  // in "_doc/PhotoEditorLab/"), {"event": "cancel"}, {"event": "cropSuccess", "image"} (a PNG
  // written there), {"event": "cropFail"}, {"event": "cropCancel"}.
  void openPhotoEditor(const std::shared_ptr<PGMethod>& command);

 private:
  struct GridListener;
  struct ClippingListener;
  struct ClippingStage;
  struct ToolbarListener;
  struct CanvasStage;
  struct ClipToolbarListener;
  struct EditorListener;

  void answer(const std::string& callbackId, const Json& result, bool keep = false);
  void refuse(const std::string& callbackId, const std::string& message);
  std::shared_ptr<ui::ViewController> stage();
  Json stateOfGrid();
  Json stateOfDrawing();
  void watchDrawing(MZDrawView& view);

  std::weak_ptr<ui::ViewController> stage_;
  std::weak_ptr<MZGridView> grid_;
  std::shared_ptr<GridListener> listener_;
  std::weak_ptr<MZDrawView> draw_;
  std::vector<std::string> drawEvents_;
  std::shared_ptr<ClippingStage> clipping_;

  Json stateOfClipping();
  std::shared_ptr<ToolbarListener> toolbarListener_;

  Json stateOfCanvas();
  std::shared_ptr<CanvasStage> canvas_;
  std::shared_ptr<ClipToolbarListener> clipToolbarListener_;

  std::shared_ptr<EditorListener> editorListener_;
};

}  // namespace omvi::testing
