#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/Rect.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PTPathUtil.h"

// Reading the labs' [callback id, options] arguments (the photo lab's and the toolkit lab's).
namespace photo_lab {

struct Input {
  std::string callbackId;
  Json options = Json::object();
};

inline Input inputOf(const std::shared_ptr<PGMethod>& command) {
  Input input;
  const Json& args = command->arguments();
  if (args.is_array() && !args.empty() && args[0].is_string())
    input.callbackId = args[0].get<std::string>();
  if (args.is_array() && args.size() > 1 && args[1].is_object()) input.options = args[1];
  return input;
}

// N numbers under `key`; nothing when missing, an empty vector when malformed.
inline std::optional<std::vector<double>> numbers(const Json& options, const char* key,
                                                  std::size_t n) {
  auto it = options.find(key);
  if (it == options.end()) return std::nullopt;
  std::vector<double> out;
  if (!it->is_array() || it->size() != n) return out;
  for (const auto& v : *it) {
    if (!v.is_number()) return std::vector<double>{};
    out.push_back(v.get<double>());
  }
  return out;
}

// A crop size [W, H] under `key`, as the crop option holds it: nothing when missing, an empty
// vector unless both are whole numbers from 1 to the largest 32-bit one.
inline std::optional<std::vector<double>> cropSizeOf(const Json& options, const char* key) {
  auto size = numbers(options, key, 2);
  if (!size) return size;
  for (double side : *size) {
    if (!(side >= 1 && side <= 2147483647.0 &&
          side == static_cast<double>(static_cast<long>(side))))
      return std::vector<double>{};
  }
  return size;
}

inline cg::Rect rectOf(const std::vector<double>& v) {
  return cg::Rect::make(v[0], v[1], v[2], v[3]);
}
inline Json jsonOf(const cg::Rect& r) {
  return Json::array({r.origin.x, r.origin.y, r.size.width, r.size.height});
}

// The first picture of the file a page names, read inside the sandbox; nullptr otherwise.
inline cg::ImageRef pictureAt(const Json& src, const std::shared_ptr<omvi::core::CoreApp>& app) {
  auto path =
      src.is_string() ? PTPathUtil::absolutePath(src.get<std::string>(), app) : std::nullopt;
  if (!path || !PTPathUtil::allowsReadPath(*path, app)) return nullptr;
  auto source = cg::ImageSource::createWithFile(*path);
  if (!source || source->count() == 0) return nullptr;
  return source->createImageAtIndex(0);
}

}  // namespace photo_lab
