#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/graphics/Rect.h"
#include "platform/graphics/Size.h"
#include "platform/objc/Object.h"

namespace omvi::core {
class CoreApp;
}  // namespace omvi::core

// The options of one image compression of the "Zip" feature, parsed from the page's dictionary:
// paths, output format and quality, rotation, and the CSS-style rules that size the scaled
// image and the clip. Made and used on one worker thread.
class PGZCompressImgOptions : public objc::Object {
 public:
  static constexpr int kFormatJPEG = 0;
  static constexpr int kFormatPNG = 1;

  // A new object parsed from `options`; the class-side form of parse().
  static std::shared_ptr<PGZCompressImgOptions> parse_withContext_withBaseUrl(
      const Json& options, const std::shared_ptr<omvi::core::CoreApp>& context,
      const std::string& baseUrl);

  // Reads a dictionary of options ("src", "dst", "overwrite", "format", "quality", "rotate",
  // "width", "height", "clip"); anything else is ignored. The paths stay the page's texts, as it
  // wrote them: the caller finds the places they name (relative ones against the page's folder),
  // so nothing is looked up or made here. A path that is no text, or cannot name a file
  // (PTPathUtil::isPathText), stays unset.
  void parse(const Json& options, const std::shared_ptr<omvi::core::CoreApp>& context,
             const std::string& baseUrl);
  // The output format: "png" (any case) gives PNG, "jpg" or "jpeg" JPEG; otherwise the source's
  // extension decides the same way, and anything else gives JPEG. Sets and answers it.
  int parseFormat(const Json& format);
  // The size the image is scaled to, from the "width" and "height" options against the upright
  // image size; the image's own size without them.
  void parseScaleSize(cg::Size imageSize);
  // The clip rectangle in the rotated image of `imageSize`, from the "clip" option; the whole
  // image without one. A left or top outside the image makes it invalid.
  void parseClipSize(cg::Size imageSize);
  // The size rule: each length parsed against the reference `size`; a usable width and height
  // give both, one of them gives the other by the reference's aspect, neither gives
  // `defalutSize`. With `overflow` a length beyond `overflowSize` is not usable.
  cg::Size parseWidth(const Json& width, const Json& height, cg::Size size, cg::Size defalutSize,
                      cg::Size overflowSize, bool overflow);

  // The page's "src" text; nothing without one (and then nothing else is read).
  const std::optional<std::string>& inputPath() const { return inputPath_; }
  // The page's "dst" text; nothing when the page gave none.
  const std::optional<std::string>& outputPath() const { return outputPath_; }
  // The name of a new result, where "dst" names a folder or is missing: "compressImg_", a token
  // of the time and the output format's extension.
  std::string defaultOutputName() const;
  bool isOverwrite() const { return isOverwrite_; }
  int outputFormat() const { return outputFormat_; }
  double outputQuality() const { return outputQuality_; }
  int transform() const { return transform_; }
  cg::Size outputSize() const { return outputSize_; }
  cg::Rect clipRect() const { return clipRect_; }
  bool isClipValid() const { return isClipValid_; }

 private:
  std::optional<std::string> inputPath_;
  std::optional<std::string> outputPath_;
  bool isOverwrite_ = false;
  int outputFormat_ = kFormatJPEG;
  double outputQuality_ = 0.5;
  int transform_ = 0;
  cg::Size outputSize_;
  cg::Rect clipRect_;
  bool isClipValid_ = false;
  // The raw options, kept for the size rules.
  Json _width;
  Json _height;
  Json _clip;
};
