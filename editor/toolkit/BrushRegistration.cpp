// Apart from the view classes' registration, so a program drawing with brushes alone does not
// link the whole editor.
#include "editor/toolkit/MZBlurryBrush.h"
#include "editor/toolkit/MZChalkBrush.h"
#include "editor/toolkit/MZEraserBrush.h"
#include "editor/toolkit/MZFluorescentBrush.h"
#include "editor/toolkit/MZHighlightBrush.h"
#include "editor/toolkit/MZMosaicBrush.h"
#include "editor/toolkit/MZPaintBrush.h"
#include "editor/toolkit/MZSmearBrush.h"
#include "editor/toolkit/MZStampBrush.h"
#include "editor/toolkit/Registration.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"

namespace editor_toolkit {

// Registers the brush classes with the runtime by name. Every class names a superclass registered
// on an earlier line.
void registerBrushClasses() {
  // MZBrush's presence stands for the whole set, so each call after the first returns here.
  if (objc::getClass("MZBrush")) return;
  objc::ClassBuilder<MZBrush>("MZBrush").registerClass();
  // MZPaintBrush must be registered before the five classes below that name it as their
  // superclass.
  objc::ClassBuilder<MZPaintBrush>("MZPaintBrush").superclass("MZBrush").registerClass();
  objc::ClassBuilder<MZMosaicBrush>("MZMosaicBrush").superclass("MZPaintBrush").registerClass();
  objc::ClassBuilder<MZBlurryBrush>("MZBlurryBrush").superclass("MZPaintBrush").registerClass();
  objc::ClassBuilder<MZFluorescentBrush>("MZFluorescentBrush")
      .superclass("MZPaintBrush")
      .registerClass();
  objc::ClassBuilder<MZChalkBrush>("MZChalkBrush").superclass("MZPaintBrush").registerClass();
  objc::ClassBuilder<MZEraserBrush>("MZEraserBrush").superclass("MZPaintBrush").registerClass();
  // Highlight, stamp and smear derive from MZBrush directly, not from the paint brush.
  objc::ClassBuilder<MZHighlightBrush>("MZHighlightBrush").superclass("MZBrush").registerClass();
  objc::ClassBuilder<MZStampBrush>("MZStampBrush").superclass("MZBrush").registerClass();
  objc::ClassBuilder<MZSmearBrush>("MZSmearBrush").superclass("MZBrush").registerClass();
}

}  // namespace editor_toolkit
