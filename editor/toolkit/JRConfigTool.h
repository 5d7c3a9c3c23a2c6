#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/Mutex.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Size.h"

namespace dispatch {
class ConcurrentQueue;
}
namespace ui {
class Image;
}

// The settings every sticker display view and sticker cell share: title colours, the grid's
// item size and margin, the placeholder and failure images, and the queue stickers load on.
// Any thread (set from the main thread before stickers load).
class JRConfigTool {
 public:
  static std::shared_ptr<JRConfigTool> shareInstance();
  // Drops the shared instance; the next shareInstance makes a new one with the defaults.
  static void free();

  JRConfigTool();

  // Nil (nullopt) reads as the default again: red, white.
  ui::Color selectTitleColor() const;
  void setSelectTitleColor(std::optional<ui::Color> color);
  ui::Color normalTitleColor() const;
  void setNormalTitleColor(std::optional<ui::Color> color);
  double itemMargin() const;
  void setItemMargin(double margin);
  std::shared_ptr<dispatch::ConcurrentQueue> concurrentQueue() const;
  void setConcurrentQueue(std::shared_ptr<dispatch::ConcurrentQueue> queue);
  std::shared_ptr<ui::Image> normalImage() const;
  void setNormalImage(std::shared_ptr<ui::Image> image);
  std::shared_ptr<ui::Image> failureImage() const;
  void setFailureImage(std::shared_ptr<ui::Image> image);
  cg::Size itemSize() const;
  void setItemSize(const cg::Size& size);

 private:
  mutable base::Mutex mutex_;
  std::optional<ui::Color> selectTitleColor_ GUARDED_BY(mutex_);
  std::optional<ui::Color> normalTitleColor_ GUARDED_BY(mutex_);
  double itemMargin_ GUARDED_BY(mutex_) = 10;
  std::shared_ptr<dispatch::ConcurrentQueue> concurrentQueue_ GUARDED_BY(mutex_);
  std::shared_ptr<ui::Image> normalImage_ GUARDED_BY(mutex_);
  std::shared_ptr<ui::Image> failureImage_ GUARDED_BY(mutex_);
  cg::Size itemSize_ GUARDED_BY(mutex_){80, 80};
};
