// Apart from the view classes' registration, so a program drawing with brushes alone does not
// link the whole editor.
#include "editor/photo/MZLineBrushes.h"
#include "editor/photo/MZMosaicBrush.h"
#include "editor/photo/MZPaintBrush.h"
#include "editor/photo/MZStampBrush.h"
#include "editor/photo/Registration.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"

namespace editor_photo {

void registerBrushClasses() {
  if (objc::getClass("MZBrush")) return;
  objc::ClassBuilder<MZBrush>("MZBrush").registerClass();
  objc::ClassBuilder<MZPaintBrush>("MZPaintBrush").superclass("MZBrush").registerClass();
  objc::ClassBuilder<MZMosaicBrush>("MZMosaicBrush").superclass("MZPaintBrush").registerClass();
  objc::ClassBuilder<MZBlurryBrush>("MZBlurryBrush").superclass("MZPaintBrush").registerClass();
  objc::ClassBuilder<MZFluorescentBrush>("MZFluorescentBrush").superclass("MZPaintBrush").registerClass();
  objc::ClassBuilder<MZChalkBrush>("MZChalkBrush").superclass("MZPaintBrush").registerClass();
  objc::ClassBuilder<MZEraserBrush>("MZEraserBrush").superclass("MZPaintBrush").registerClass();
  objc::ClassBuilder<MZHighlightBrush>("MZHighlightBrush").superclass("MZBrush").registerClass();
  objc::ClassBuilder<MZStampBrush>("MZStampBrush").superclass("MZBrush").registerClass();
  objc::ClassBuilder<MZSmearBrush>("MZSmearBrush").superclass("MZBrush").registerClass();
}

}  // namespace editor_photo
