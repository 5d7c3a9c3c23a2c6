#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "editor/toolkit/MZPresentationDropShadowViewProperty.h"

namespace ui {
class PanGestureRecognizer;
class View;
class ViewController;
}  // namespace ui

namespace MZPresentation {

// Cards (held weakly) and what was tracked on them, in the order they got their pans.
using DropList = std::vector<
    std::pair<std::weak_ptr<ui::View>, std::shared_ptr<MZPresentationDropShadowViewProperty>>>;

// Exchanges -[UIView addGestureRecognizer:] with the tracking form, once for the process (again
// after the object registry was reset), on systems from 13 on. Main thread.
void installTracking();
// The tracked cards; empty entries of cards that went away are dropped as it is read.
DropList& mz_presentationDropList();
// The dismiss pan of the first tracked card that holds `controller`'s view; nullptr when none.
std::shared_ptr<ui::PanGestureRecognizer> mz_dropShadowPanGestureRecognizer(
    ui::ViewController& controller);

}  // namespace MZPresentation
