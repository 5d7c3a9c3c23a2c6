#pragma once

#include "platform/objc/Object.h"

// One main button: its tool bit, image index and selection.
class MZToolCollectionItem : public objc::Object {
 public:
  long tag = 0;
  int index = 0;
  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { selected_ = selected; }

 private:
  bool selected_ = false;
};
