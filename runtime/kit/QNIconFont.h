#pragma once

#include <memory>
#include <string>

// The runtime's icon font: the glyphs pages and the picker draw as text (back, close, forward),
// from a font file the runtime ships (DejaVu Sans here, whose arrows and cross serve). Any
// thread.
inline constexpr const char* kQNIconTextCodeBack = "\u2039";
inline constexpr const char* kQNIconTextCodeClose = "\u2715";
inline constexpr const char* kQNIconTextCodeForward = "\u203A";

class QNIconFont {
 public:
  static std::shared_ptr<QNIconFont> sharedInstance();

  // The font file's system path; empty when the system has no such font.
  const std::string& iconFontPath() const { return iconFontPath_; }

 private:
  std::string iconFontPath_;
};
