#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/Size.h"
#include "platform/objc/Object.h"

// One group title of the sticker display view, measured in the system font of 16 points.
// Compared by identity. Main thread.
class JRCollectionViewTitleModel : public objc::Object {
 public:
  // The saved form: "JRCollectionViewTitleModel_title" and "JRCollectionViewTitleModel_size"
  // (the size's text, "{w, h}").
  struct Dictionary {
    std::string title;
    std::string size;
  };

  // initWithTitle: a missing title measures zero.
  explicit JRCollectionViewTitleModel(std::optional<std::string> title);
  explicit JRCollectionViewTitleModel(const Dictionary& dictionary);

  // A missing title reads, and is kept from then on, as the empty text.
  const std::string& title() const { return title_; }
  cg::Size size() const { return size_; }
  const ui::Font& font() const { return font_; }
  Dictionary dictionary() const;

  static std::string stringFromSize(cg::Size size);
  static cg::Size sizeFromString(const std::string& text);

 private:
  std::string title_;
  cg::Size size_;
  ui::Font font_ = ui::Font::systemFontOfSize(16);
};
