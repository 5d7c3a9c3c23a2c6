#pragma once

#include <optional>
#include <string>

#include "editor/toolkit/MZPaintBrush.h"

// A chalk texture tinted with the colour set (default red), as a pattern colour kept in the
// brush cache; width 12.5. Needs the texture's name.
class MZChalkBrush : public MZPaintBrush {
 public:
  MZChalkBrush();
  explicit MZChalkBrush(std::string imageName);
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  std::optional<ui::Color> lineColor() const override;
  void setLineColor(std::optional<ui::Color> color) override;

 private:
  std::string name_;
};
