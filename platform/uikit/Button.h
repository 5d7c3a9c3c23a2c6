/*
 * Declares ButtonType and Button, a Control whose title, title color, image and background image
 * are stored per ControlState in ordered maps. The current* accessors resolve them against the
 * control's state(). State and tint changes call refresh, which pushes the resolved values into
 * the owned subviews.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Control.h"

namespace ui {

class ImageView;
class Label;

enum class ButtonType {
  Custom = 0,
  System = 1,
  DetailDisclosure = 2,
  InfoLight = 3,
  InfoDark = 4,
  ContactAdd = 5,
  Close = 7
};

// A control with a title and an image (and a background image) per state; a state without its
// own value shows the normal state's. The image sits left of the title, the pair placed by the
// content alignment inside the content insets. Main thread.
class Button : public Control {
 public:
  // Same as the constructor with an empty frame.
  static std::shared_ptr<Button> buttonWithType(ButtonType type);

  explicit Button(const cg::Rect& frame = {}, ButtonType type = ButtonType::Custom);

  ButtonType buttonType() const { return type_; }

  void setTitle(std::optional<std::string> title, ControlState state);
  std::optional<std::string> titleForState(ControlState state) const;
  void setTitleColor(std::optional<Color> color, ControlState state);
  std::optional<Color> titleColorForState(ControlState state) const;
  void setImage(std::shared_ptr<Image> image, ControlState state);
  std::shared_ptr<Image> imageForState(ControlState state) const;
  void setBackgroundImage(std::shared_ptr<Image> image, ControlState state);
  std::shared_ptr<Image> backgroundImageForState(ControlState state) const;

  // Each resolves against the control's present state(), falling back as lookup does.
  std::optional<std::string> currentTitle() const { return titleForState(state()); }
  Color currentTitleColor() const;
  std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
  std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

  // Made with the button; show the current title and image.
  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

  EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
  void setContentEdgeInsets(const EdgeInsets& insets);
  EdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
  void setTitleEdgeInsets(const EdgeInsets& insets);
  EdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
  void setImageEdgeInsets(const EdgeInsets& insets);
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool value) { adjustsImageWhenHighlighted_ = value; }
  bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
  void setShowsTouchWhenHighlighted(bool value) { showsTouchWhenHighlighted_ = value; }

  cg::Size sizeThatFits(const cg::Size& size) const override;
  void layoutSubviews() override;
  // Routed through refresh so the subviews take the new tint or state-dependent values at once.
  void tintColorDidChange() override { refresh(); }

 protected:
  void stateDidChange() override { refresh(); }

 private:
  // Shared by the four *ForState getters: first the exact state, then its Selected and Highlighted
  // parts, then Normal.
  template <class T>
  static std::optional<T> lookup(const std::map<ControlState, T>& values, ControlState state);
  void refresh();

  ButtonType type_;
  // A missing key means the state has no value of its own. The setters never store nullopt or
  // null; they erase the key instead.
  std::map<ControlState, std::string> titles_;
  std::map<ControlState, Color> titleColors_;
  std::map<ControlState, std::shared_ptr<Image>> images_;
  std::map<ControlState, std::shared_ptr<Image>> backgroundImages_;
  // Created in the constructor and never replaced, so they are non-null once the button exists.
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<ImageView> backgroundView_;
  // Start default-constructed and are read only by sizeThatFits and layoutSubviews.
  EdgeInsets contentEdgeInsets_;
  EdgeInsets titleEdgeInsets_;
  EdgeInsets imageEdgeInsets_;
  bool adjustsImageWhenHighlighted_ = true;
  bool showsTouchWhenHighlighted_ = false;
};

}  // namespace ui
