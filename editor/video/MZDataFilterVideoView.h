#pragma once

#include "editor/toolkit/MZFilterDataProtocol.h"
#include "editor/video/MZFilterVideoView.h"
#include "platform/foundation/Json.h"

// The clipping view's player view: chooses its filter by type and keeps the type as edit data
// ({"MZDataFilterVideoViewData": type}, null for no filter). Main thread.
class MZDataFilterVideoView : public MZFilterVideoView, public MZFilterDataProtocol {
 public:
  explicit MZDataFilterVideoView(const cg::Rect& frame = {});

  unsigned long type() const override { return type_; }
  void setType(unsigned long type) override;
  Json data() const;
  void setData(const Json& data);

 private:
  unsigned long type_ = 0;
};
