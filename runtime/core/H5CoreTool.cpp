/*
 * Registers page-supplied font files through ui::Font after checking that the path names an
 * existing regular file. The error_code overload keeps a missing or unreadable path from throwing.
 * Successful registrations are counted in a process-wide atomic.
 */
#include "runtime/core/H5CoreTool.h"

#include <atomic>
#include <filesystem>

#include "platform/graphics/Font.h"

namespace {

std::atomic<int>& loads() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace

std::optional<std::string> H5CoreTool::dynamicLoadFont(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  auto family = ui::Font::registerFontFile(path);
  // Only a registration that answers a family is counted.
  if (family) ++loads();
  return family;
}

Json H5CoreTool::dynamicLoadFontMeta(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return nullptr;
  // Registering a file already known to fontconfig again only answers its family.
  auto family = ui::Font::registerFontFile(path);
  if (!family) return nullptr;
  return Json{{"name", *family}, {"path", path}};
}

int H5CoreTool::loadedFontCount() { return loads().load(); }
