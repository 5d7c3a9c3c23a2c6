#pragma once

#include <optional>
#include <vector>

#include "platform/uikit/Layer.h"

namespace ca {

// A layer filled with a linear gradient between two points given in unit coordinates of its
// bounds (top to bottom by default); the colours are spread evenly unless locations are set.
// Main thread.
class GradientLayer : public Layer {
 public:
  GradientLayer() = default;

  static std::shared_ptr<GradientLayer> layer() { return std::make_shared<GradientLayer>(); }

  const std::vector<ui::Color>& colors() const { return colors_; }
  void setColors(std::vector<ui::Color> colors) { colors_ = std::move(colors); }
  const std::optional<std::vector<double>>& locations() const { return locations_; }
  void setLocations(std::optional<std::vector<double>> locations) {
    locations_ = std::move(locations);
  }
  cg::Point startPoint() const { return startPoint_; }
  void setStartPoint(const cg::Point& p) { startPoint_ = p; }
  cg::Point endPoint() const { return endPoint_; }
  void setEndPoint(const cg::Point& p) { endPoint_ = p; }

  void drawInContext(cg::Context& context) override;

 private:
  std::vector<ui::Color> colors_;
  std::optional<std::vector<double>> locations_;
  cg::Point startPoint_{0.5, 0};
  cg::Point endPoint_{0.5, 1};
};

}  // namespace ca
