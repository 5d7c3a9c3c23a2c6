#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"
#include "platform/uikit/Animation.h"

namespace cg {
class Context;
}

namespace ui {
class View;
}

namespace ca {

class Layer;

// How a layer's contents image is placed in its bounds.
inline constexpr const char* kGravityCenter = "center";
inline constexpr const char* kGravityTop = "top";
inline constexpr const char* kGravityBottom = "bottom";
inline constexpr const char* kGravityLeft = "left";
inline constexpr const char* kGravityRight = "right";
inline constexpr const char* kGravityTopLeft = "topLeft";
inline constexpr const char* kGravityTopRight = "topRight";
inline constexpr const char* kGravityBottomLeft = "bottomLeft";
inline constexpr const char* kGravityBottomRight = "bottomRight";
inline constexpr const char* kGravityResize = "resize";
inline constexpr const char* kGravityResizeAspect = "resizeAspect";
inline constexpr const char* kGravityResizeAspectFill = "resizeAspectFill";

// Draws a layer's content and answers its actions. Layers hold their delegate weakly.
class LayerDelegate {
 public:
  virtual void drawLayer(Layer& layer, cg::Context& context) {
    (void)layer;
    (void)context;
  }
  virtual void layoutSublayersOfLayer(Layer& layer) { (void)layer; }
  // Called before the layer is drawn, to bring its contents up to date.
  virtual void displayLayer(Layer& layer) { (void)layer; }
  // The animation to run when `key` changes, or nullptr for none.
  virtual std::shared_ptr<Animation> actionForLayer(Layer& layer, const std::string& key) {
    (void)layer;
    (void)key;
    return nullptr;
  }

 protected:
  ~LayerDelegate() = default;
};

// A rectangle of content in a tree of layers: geometry (bounds, position at the anchor point,
// transform), appearance (background, corner radius, border, shadow, opacity, contents image,
// mask) and custom drawing. Layers hold their sublayers strongly and their superlayer weakly.
// Every view has one; the renderer draws the tree. Main thread.
class Layer : public objc::Object {
 public:
  Layer();
  ~Layer() override;

  static std::shared_ptr<Layer> layer() { return std::make_shared<Layer>(); }

  // Geometry.
  cg::Rect bounds() const { return bounds_; }
  void setBounds(const cg::Rect& bounds);
  cg::Point position() const { return position_; }
  void setPosition(const cg::Point& position);
  cg::Point anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(const cg::Point& anchorPoint);
  cg::AffineTransform affineTransform() const { return transform_; }
  void setAffineTransform(const cg::AffineTransform& transform);
  // The bounding box of the transformed bounds in the superlayer. Setting it with a transform
  // other than the identity sizes the bounds so that the transform maps them onto the frame's
  // size, as the device does.
  cg::Rect frame() const;
  void setFrame(const cg::Rect& frame);
  double zPosition() const { return zPosition_; }
  void setZPosition(double z) { zPosition_ = z; }

  // Appearance.
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  std::optional<ui::Color> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<ui::Color> color);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool value) { masksToBounds_ = value; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);
  std::optional<ui::Color> borderColor() const { return borderColor_; }
  void setBorderColor(std::optional<ui::Color> color);
  std::optional<ui::Color> shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<ui::Color> color);
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double opacity);
  cg::Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(const cg::Size& offset);
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double radius);
  // The shadow's shape; without one the shadow follows what the layer draws.
  const std::optional<cg::Path>& shadowPath() const { return shadowPath_; }
  void setShadowPath(std::optional<cg::Path> path) { shadowPath_ = std::move(path); }
  bool shouldRasterize() const { return shouldRasterize_; }
  void setShouldRasterize(bool value) { shouldRasterize_ = value; }
  double rasterizationScale() const { return rasterizationScale_; }
  void setRasterizationScale(double scale) { rasterizationScale_ = scale; }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }

  // Contents image, placed in the bounds by the gravity; its pixels per point are the scale.
  cg::ImageRef contents() const { return contents_; }
  void setContents(cg::ImageRef image);
  const std::string& contentsGravity() const { return contentsGravity_; }
  void setContentsGravity(std::string gravity) { contentsGravity_ = std::move(gravity); }
  double contentsScale() const { return contentsScale_; }
  void setContentsScale(double scale) {
    contentsScale_ = scale > 0 ? scale : 1;
    geometryDidChange();
  }

  // A layer whose alpha masks this one (its own geometry, in this layer's coordinates).
  std::shared_ptr<Layer> mask() const { return mask_; }
  void setMask(std::shared_ptr<Layer> mask);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // The tree.
  std::shared_ptr<Layer> superlayer() const;
  Layer* rawSuperlayer() const { return superlayer_; }
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  void addSublayer(std::shared_ptr<Layer> layer);
  void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
  void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling);
  void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling);
  void replaceSublayer(const Layer* oldLayer, std::shared_ptr<Layer> newLayer);
  void removeFromSuperlayer();

  // Drawing and layout.
  virtual void setNeedsDisplay() { needsDisplay_ = true; }
  // Told after the bounds or the contents scale changed.
  virtual void geometryDidChange() {}
  bool needsDisplay() const { return needsDisplay_; }
  void displayIfNeeded() { needsDisplay_ = false; }
  // Draws this layer and its sublayers into `context` in the layer's own coordinates (its
  // position and transform left out), as the screen would show them.
  void renderInContext(const std::shared_ptr<cg::Context>& context);
  // Brings the contents up to date before drawing; the default asks the delegate.
  virtual void display();
  // Custom content, drawn after the background and contents image, clipped to the bounds. The
  // default asks the delegate.
  virtual void drawInContext(cg::Context& context);
  // Whether drawInContext is clipped to the bounds (a backing store); shape layers draw beyond.
  virtual bool clipsDrawingToBounds() const { return true; }
  void setNeedsLayout() { needsLayout_ = true; }
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  // The default asks the delegate.
  virtual void layoutSublayers();

  // Coordinates. A point in this layer's coordinates is mapped into the superlayer's by
  // transformToSuperlayer(); layers in different trees are related through their roots, whose
  // own frames are taken to be in one shared (screen) space.
  cg::AffineTransform transformToSuperlayer() const;
  cg::AffineTransform transformToRoot() const;
  cg::Point convertPointToLayer(const cg::Point& point, const Layer* layer) const;
  cg::Point convertPointFromLayer(const cg::Point& point, const Layer* layer) const;
  cg::Rect convertRectToLayer(const cg::Rect& rect, const Layer* layer) const;
  cg::Rect convertRectFromLayer(const cg::Rect& rect, const Layer* layer) const;
  // In this layer's coordinates.
  virtual bool containsPoint(const cg::Point& point) const;
  // `point` in the superlayer's coordinates; the deepest visible layer there, or nullptr.
  std::shared_ptr<Layer> hitTest(const cg::Point& point);

  // Animations, by key. Adding under a key in use replaces (and stops) the old one.
  void addAnimation(std::shared_ptr<Animation> animation, const std::string& key);
  std::shared_ptr<Animation> animationForKey(const std::string& key) const;
  void removeAnimationForKey(const std::string& key);
  // Stops every animation unfinished.
  void removeAllAnimations();
  std::vector<std::string> animationKeys() const;
  // What the screen shows now for `keyPath`: `model`, or where the running from/to animations
  // of that property have taken it (the latest plain one, moved by the additive ones after it).
  AnimationValue presentationValue(const std::string& keyPath, const AnimationValue& model) const;
  double presentationOpacity() const;
  // The model value of an animatable property ("position", "bounds", "transform", "opacity",
  // "cornerRadius"); empty for other keys.
  AnimationValue modelValue(const std::string& key) const;
  // A copy of this layer's geometry and opacity as the screen shows them now, mid-animation
  // included; it is in no tree.
  std::shared_ptr<Layer> presentationLayer() const;

  std::shared_ptr<LayerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LayerDelegate> delegate) { delegate_ = std::move(delegate); }
  // The view this layer backs, or nullptr.
  ui::View* view() const { return view_; }

 protected:
  // Runs the action for a property about to change (an animation inside an animation block).
  void willChange(const std::string& key);
  // Gives that action the value the property changed to.
  void didChange(const std::string& key);

 private:
  friend class ui::View;

  void attach(std::shared_ptr<Layer> layer, std::size_t index);
  void detachFromSuperlayer();
  void animationEnded(const std::shared_ptr<Animation>& animation);
  void scheduleEnd(const std::shared_ptr<Animation>& animation);
  LayerDelegate* effectiveDelegate() const;

  cg::Rect bounds_;
  cg::Point position_;
  cg::Point anchorPoint_{0.5, 0.5};
  cg::AffineTransform transform_;
  double zPosition_ = 0;
  double opacity_ = 1;
  bool hidden_ = false;
  std::optional<ui::Color> backgroundColor_;
  double cornerRadius_ = 0;
  bool masksToBounds_ = false;
  double borderWidth_ = 0;
  std::optional<ui::Color> borderColor_ = ui::Color::colorWithRed(0, 0, 0, 1);
  std::optional<ui::Color> shadowColor_ = ui::Color::colorWithRed(0, 0, 0, 1);
  double shadowOpacity_ = 0;
  cg::Size shadowOffset_{0, -3};
  double shadowRadius_ = 3;
  std::optional<cg::Path> shadowPath_;
  bool shouldRasterize_ = false;
  double rasterizationScale_ = 1;
  bool opaque_ = false;
  cg::ImageRef contents_;
  std::string contentsGravity_ = kGravityResize;
  double contentsScale_ = 1;
  std::shared_ptr<Layer> mask_;
  std::string name_;
  bool needsDisplay_ = false;
  bool needsLayout_ = false;

  // The superlayer owns this layer; it clears the pointer when it lets go or dies.
  Layer* superlayer_ = nullptr;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  std::vector<std::pair<std::string, std::shared_ptr<Animation>>> animations_;
  // The action started by willChange, waiting for the new value.
  std::shared_ptr<BasicAnimation> changing_;
  std::weak_ptr<LayerDelegate> delegate_;
  // The backing view owns this layer and clears the pointer when it dies.
  ui::View* view_ = nullptr;
};

}  // namespace ca
