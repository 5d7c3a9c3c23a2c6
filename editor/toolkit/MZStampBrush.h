#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/toolkit/MZBrush.h"

namespace ui {
class Image;
}

inline constexpr const char* kMZStampBrushPatterns = "MZStampBrushPatterns";
inline constexpr const char* kMZStampBrushSpacing = "MZStampBrushSpacing";
inline constexpr const char* kMZStampBrushScale = "MZStampBrushScale";

// Image stamps along the finger, the pattern images in turn, each a square of width × scale,
// at least that plus `spacing` apart. Level 3. An empty pattern list places nothing.
class MZStampBrush : public MZBrush {
 public:
  MZStampBrush();

  double spacing() const { return spacing_; }
  void setSpacing(double spacing) { spacing_ = spacing; }
  double scale() const { return scale_; }
  void setScale(double scale) { scale_ = scale; }
  const std::vector<std::string>& patterns() const { return patterns_; }
  void setPatterns(std::vector<std::string> patterns) { patterns_ = std::move(patterns); }
  long index() const { return index_; }

  std::shared_ptr<ca::Layer> createDrawLayerWithPoint(cg::Point point) override;
  void addPoint(cg::Point point) override;
  std::optional<omvi::editor::EditDictionary> allTracks() const override;
  std::shared_ptr<ca::Layer> layerWithTrackDict(
      const omvi::editor::EditDictionary& track) const override;

  // The image of stamp `index` (the patterns in turn), cached; nothing for an empty list or name.
  static std::shared_ptr<ui::Image> cacheImageIndex(long index,
                                                    const std::vector<std::string>& patterns,
                                                    const std::shared_ptr<ns::Bundle>& bundle);
  static std::shared_ptr<ca::Layer> createLayer();
  static std::shared_ptr<ca::Layer> createSubLayerWithImage(const std::shared_ptr<ui::Image>& image,
                                                            const cg::Rect& rect);

 private:
  double spacing_ = 1;
  double scale_ = 4;
  std::vector<std::string> patterns_;
  long index_ = 0;
  std::weak_ptr<ca::Layer> layer_;
};
