// The title bar's buttons and search input.
#include "plugins/window/PGUI.h"

#include "runtime/core/Argument.h"
#include "runtime/core/SLXCoreAppFrame.h"

// Finds the frame named by the payload's first element and passes the whole payload to one of five
// frame operations picked by `action`: 1 sets a badge, 2 removes it, 3 shows the red dot, 4 hides
// it, 5 sets the style. A payload naming no frame, or any other action, does nothing.
void PGUI::titleNViewButtonCom(const Json& payload, int action) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!frame) return;
  switch (action) {
    case 1:
      frame->setTitleNViewButtonBadge(payload);
      break;
    case 2:
      frame->removeTitleNViewButtonBadge(payload);
      break;
    case 3:
      frame->showTitleNViewButtonRedDot(payload);
      break;
    case 4:
      frame->hideTitleNViewButtonRedDot(payload);
      break;
    case 5:
      frame->setTitleNViewButtonStyle(payload);
      break;
    default:
      break;
  }
}

// Each wrapper below forwards its payload with a fixed action code, so these codes must stay in
// step with the switch in titleNViewButtonCom.
void PGUI::JSWindow_setTitleNViewButtonStyle(const Json& payload) {
  titleNViewButtonCom(payload, 5);
}
void PGUI::JSWindow_setTitleNViewButtonBadge(const Json& payload) {
  titleNViewButtonCom(payload, 1);
}
void PGUI::JSWindow_removeTitleNViewButtonBadge(const Json& payload) {
  titleNViewButtonCom(payload, 2);
}
void PGUI::JSWindow_showTitleNViewButtonRedDot(const Json& payload) {
  titleNViewButtonCom(payload, 3);
}
void PGUI::JSWindow_hideTitleNViewButtonRedDot(const Json& payload) {
  titleNViewButtonCom(payload, 4);
}

// As with the buttons, a payload whose first element names no frame is ignored.
void PGUI::JSWindow_setTitleNViewSearchInputFocus(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0)))
    frame->setTitleNViewSearchInputFocus(payload);
}

void PGUI::JSWindow_setTitleNViewSearchInputText(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0)))
    frame->setTitleNViewSearchInputText(payload);
}

// Answers nothing when no frame is found; otherwise the frame's search text, wrapped by
// resultWithString.
std::optional<std::string> PGUI::JSWindow_Sync_getTitleNViewSearchInputText(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!frame) return std::nullopt;
  return resultWithString(frame->getTitleNViewSearchInputText(payload));
}
