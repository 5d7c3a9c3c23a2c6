#include "plugins/nativeui/PGNativeUI.h"

#include "platform/objc/ClassBuilder.h"
#include "plugins/nativeui/PGPopTraceInfo.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/kit/PTDeviceOSInfo.h"

PGNativeUI::PGNativeUI() = default;

PGNativeUI::~PGNativeUI() { releasePopUps(); }

std::optional<std::size_t> PGNativeUI::callbackArgumentIndex(const std::string&) const {
  return std::nullopt;
}

bool PGNativeUI::isLegacy() const {
  return PTDeviceOSInfo::systemVersion() < PTDeviceOSInfo::kSystemVersion8AndLater;
}

std::shared_ptr<ui::View> PGNativeUI::frameView() const {
  auto frame = JSFrameContext();
  return frame ? frame->view() : nullptr;
}

std::weak_ptr<PGNativeUI> PGNativeUI::weakSelf() {
  return std::static_pointer_cast<PGNativeUI>(shared_from_this());
}

void PGNativeUI::registerClass() {
  using Self = PGNativeUI;
  objc::ClassBuilder<Self>("PGNativeUI")
      .superclass("PGPlugin")
      .method("actionSheet:", &Self::actionSheet)
      .method("_NativeObj_close:", &Self::_NativeObj_close)
      .method("alert:", &Self::alert)
      .method("confirm:", &Self::confirm)
      .method("prompt:", &Self::prompt)
      .method("actionSheet:clickedButtonAtIndex:",
              [](Self& self, objc::Id sheet, long index) {
                self.actionSheet_clickedButtonAtIndex(sheet, index);
              })
      .method("alertView:didDismissWithButtonIndex:",
              [](Self& self, objc::Id alert, long index) {
                self.alertView_didDismissWithButtonIndex(alert, index);
              })
      .method("alertViewController:clickedButtonAtIndex:",
              [](Self& self, objc::Id controller, long index) {
                self.alertViewController_clickedButtonAtIndex(controller, index);
              })
      .registerClass();
}
