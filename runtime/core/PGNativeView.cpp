#include "runtime/core/PGNativeView.h"

#include "platform/foundation/Uuid.h"
#include "platform/uikit/View.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreApp.h"
#include "runtime/core/SLXCoreAppFrame.h"

PGNativeView::PGNativeView() : view_(std::make_shared<ui::View>()) {}

PGNativeView::~PGNativeView() = default;

std::string PGNativeView::genUUID() {
  return std::string(kNativeIdPrefix) + ns::Uuid::create().uuidString();
}

bool PGNativeView::isOnUIStack() const {
  auto frame = context();
  auto app = frame ? frame->appContext() : nullptr;
  return app && view_->rawSuperview() == app->appWindow()->view().get();
}

void PGNativeView::removeFormUIStrack() {
  if (isOnUIStack()) view_->removeFromSuperview();
}
