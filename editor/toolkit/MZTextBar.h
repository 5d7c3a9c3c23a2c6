#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/toolkit/JRPickColorView.h"
#include "editor/toolkit/MZText.h"
#include "editor/toolkit/MZTextViewBackgroundLayoutManager.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/TextViewDelegate.h"
#include "platform/uikit/View.h"

namespace ns {
struct Notification;
}
namespace ui {
class Button;
class TextView;
}  // namespace ui

class MZTextBar;

// Told when the user finishes or cancels a text, and when the length limit refused or cut an
// edit. Every method is optional.
class MZTextBarDelegate {
 public:
  virtual ~MZTextBarDelegate() = default;
  // Nothing for an empty text.
  virtual void mz_textBarController_didFinishText(MZTextBar& bar,
                                                  const std::optional<MZText>& text) {
    (void)bar;
    (void)text;
  }
  virtual void mz_textBarControllerDidCancel(MZTextBar& bar) { (void)bar; }
  virtual void mz_textBarControllerDidReachMaximumLimit(MZTextBar& bar) { (void)bar; }
};

// The full-screen text entry panel of the text tool: a dark backdrop, a top bar with cancel and
// OK, a large text view whose lines can carry rounded backgrounds, and above the keyboard a
// background toggle and a 14-colour slider. Keeps the text within `maxLimitCount` UTF-16 units
// and hands the owner an MZText on OK. Main thread.
class MZTextBar : public ui::View, public ui::TextViewDelegate, public JRPickColorViewDelegate {
 public:
  using Layout = std::function<void(MZTextBar&)>;
  static constexpr long kBackgroundToggleTag = 220;
  static constexpr long kAlignmentGroupTag = 221;

  // The layout block runs once, before any subview exists (the owner sets titles, colours and
  // heights there).
  static std::shared_ptr<MZTextBar> create(const cg::Rect& frame, const Layout& layout = nullptr);
  ~MZTextBar() override;

  // The slider's colours, left to right.
  static const std::vector<ui::Color>& sliderColors();

  std::shared_ptr<ui::View> topbar() const { return topbar_.lock(); }
  std::shared_ptr<ui::TextView> mz_textView() const { return textView_.lock(); }
  std::shared_ptr<JRPickColorView> mz_colorSlider() const { return colorSlider_.lock(); }
  std::shared_ptr<ui::View> mz_keyboardBar() const { return keyboardBar_.lock(); }
  const std::shared_ptr<MZTextViewBackgroundLayoutManager>& layoutManager() const {
    return layoutManager_;
  }

  const std::optional<MZText>& showText() const { return showText_; }
  void setShowText(std::optional<MZText> text);
  void setTextSliderColorAtIndex(std::size_t index);
  void setTextSliderColor(const std::optional<ui::Color>& color);
  void setTextColor(const ui::Color& color);

  // Kept for the owner; the bar's own buttons do not read them.
  std::optional<ui::Color> oKButtonTitleColorNormal;
  std::optional<ui::Color> cancelButtonTitleColorNormal;
  std::string oKButtonTitle;
  std::string cancelButtonTitle;
  std::size_t maxLimitCount = 150;
  double customTopbarHeight = 64;
  double naviHeight = 44;
  std::weak_ptr<MZTextBarDelegate> delegate;

  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  void cancelButtonClick();
  void finishButtonClick();
  void fontBG_buttonClick(ui::Button& sender);
  void alignment_buttonClick(ui::Button& sender);
  void font_buttonClick();

  void JRPickColorViewDidSelectColor(JRPickColorView& view, const ui::Color& color) override;
  bool textView(ui::TextView& textView, ui::TextRange range,
                const std::string& replacement) override;
  void textViewDidChange(ui::TextView& textView) override;

  explicit MZTextBar(const cg::Rect& frame);

 private:
  void customInit();
  void configCustomNaviBar();
  void configTextView();
  void configKeyBoardBar();
  void keyboardWillChange(const ns::Notification& notification);
  bool composing(const ui::TextView& view) const;

  std::weak_ptr<ui::View> topbar_;
  std::weak_ptr<ui::TextView> textView_;
  std::shared_ptr<MZTextViewBackgroundLayoutManager> layoutManager_;
  std::weak_ptr<JRPickColorView> colorSlider_;
  std::weak_ptr<ui::View> keyboardBar_;
  // Prepared but never shown: the bar offers no alignment control.
  std::shared_ptr<ui::View> alignmentGroup_;
  std::optional<MZText> showText_;
};
