#pragma once

#include "editor/toolkit/MZFilterDataProtocol.h"
#include "editor/toolkit/MZFilterGifView.h"
#include "platform/foundation/Json.h"

// The editors' display view: chooses its filter by filter type and keeps the type as edit data
// ({"MZDataFilterImageViewData": type}, null for no filter). Main thread.
class MZDataFilterImageView : public MZFilterGifView, public MZFilterDataProtocol {
 public:
  explicit MZDataFilterImageView(const cg::Rect& frame = {});

  unsigned long type() const override { return type_; }
  void setType(unsigned long type) override;
  Json data() const;
  void setData(const Json& data);

 private:
  unsigned long type_ = 0;
};
