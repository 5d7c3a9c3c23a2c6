/*
 * Builds alert actions and runs their handlers.
 */
#include "platform/uikit/AlertAction.h"

namespace ui {

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(std::optional<std::string> title,
                                                          AlertActionStyle style, Handler handler) {
  return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
}

AlertAction::AlertAction(std::optional<std::string> title, AlertActionStyle style, Handler handler)
    : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

void AlertAction::invokeHandler() {
  if (!handler_) return;
  // The action and a copy of the handler stay alive for the call, even if the handler drops the
  // last other reference to the action.
  auto keep = shared_from_this();
  auto handler = handler_;
  handler(*this);
}

}  // namespace ui
