#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/Rect.h"

namespace dispatch {
class SerialQueue;
}

// The counters: main key Base64 of the class name, sub key Base64 of the texts joined with ",";
// n ≥ 1 still to show n times, 0 always, negative never again.
class MZTipsGuideManager {
 public:
  // The shared manager, on the caches folder of the app's home.
  static const std::shared_ptr<MZTipsGuideManager>& manager();
  // A manager on "<caches>/MZTipsGuideManager/MZTipsGuide.plist"; reads the file.
  explicit MZTipsGuideManager(const std::filesystem::path& cachesDirectory);
  ~MZTipsGuideManager();

  Json& datas();
  const std::filesystem::path& dataPath() const { return dataPath_; }
  bool isEnable() const { return enable_; }
  void setEnable(bool enable) { enable_ = enable; }

  void writeClass(const std::string& className, const std::vector<cg::Rect>& maskRects,
                  const std::vector<std::string>& tips, unsigned long times);
  bool isValidWithClass(const std::string& className, const std::vector<cg::Rect>& maskRects,
                        const std::vector<std::string>& tips);
  void removeClass(const std::string& className, const std::vector<cg::Rect>& maskRects,
                   const std::vector<std::string>& tips);
  void removeClass(const std::string& className);

  static std::string getMainKeyWithClass(const std::string& className);
  static std::string getSubKeyWithRects(const std::vector<cg::Rect>& maskRects,
                                        const std::vector<std::string>& tips);
  void readData();
  void saveData();

 private:
  std::unique_ptr<Json> datas_;
  std::filesystem::path dataPath_;
  std::shared_ptr<dispatch::SerialQueue> serialQueue_;
  bool enable_ = true;
};
