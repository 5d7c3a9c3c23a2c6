#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/toolkit/MZBrush.h"
#include "platform/foundation/OnceFunction.h"

namespace ui {
class Image;
}

inline constexpr const char* kMZSmearBrushPoints = "MZSmearBrushPoints";
inline constexpr const char* kMZSmearBrushName = "MZSmearBrushName";
inline constexpr const char* kMZSmearBrushPoint = "MZSmearBrushPoint";
inline constexpr const char* kMZSmearBrushAngle = "MZSmearBrushAngle";
inline constexpr const char* kMZSmearBrushColor = "MZSmearBrushColor";
inline constexpr const char* kMZSmearBrushImage = "MZSmearBrushImage";

// Dabs of a brush tip in colours picked from the photo under them, turned along the stroke, at a
// random offset within half the tip around each point. Level 5, width 100 (the dab's height).
class MZSmearBrush : public MZBrush {
 public:
  MZSmearBrush();
  explicit MZSmearBrush(std::string imageName);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const omvi::editor::EditDictionary::List& points() const { return points_; }

  // The photo at canvas size, forced into the brush cache on the main queue.
  static void loadBrushImage(std::shared_ptr<ui::Image> image, cg::Size canvasSize, bool useCache,
                             ns::OnceFunction<void(bool)> complete);
  static bool smearBrushCache();
  static std::shared_ptr<ui::Image> cacheImageWithName(const std::string& name,
                                                       const std::shared_ptr<ns::Bundle>& bundle);
  static std::shared_ptr<ca::Layer> createLayer();
  // The dab: `lineWidth` high, the tip's proportions, centred on the point, turned by `angle`
  // degrees; a tip-shaped blob of the colour when there is one, else the tip itself.
  static std::shared_ptr<ca::Layer> createSubLayerWithImage(const std::shared_ptr<ui::Image>& image,
                                                            double lineWidth, cg::Point point,
                                                            double angle,
                                                            const std::optional<ui::Color>& color);
  // The photo's colour at `point` (canvas points); nothing outside it or without the photo.
  std::optional<ui::Color> colorOfPoint(cg::Point point) const;

  std::shared_ptr<ca::Layer> createDrawLayerWithPoint(cg::Point point) override;
  void addPoint(cg::Point point) override;
  std::optional<omvi::editor::EditDictionary> allTracks() const override;
  std::shared_ptr<ca::Layer> layerWithTrackDict(
      const omvi::editor::EditDictionary& track) const override;

 private:
  std::string name_;
  omvi::editor::EditDictionary::List points_;
  std::weak_ptr<ca::Layer> layer_;
};
