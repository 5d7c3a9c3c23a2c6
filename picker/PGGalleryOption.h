#pragma once

#include <memory>
#include <string>
#include <vector>

#include "picker/PGBaseOption.h"

// The gallery's media options: what to offer, how many, pre-selected results, permission alert,
// Done title, editing. One per pick; the picker manager keeps the active one.
class PGGalleryOption : public PGBaseOption {
 public:
  PGGalleryOption();

  static std::shared_ptr<PGGalleryOption> optionWithJSON(const Json& options,
                                                         const cg::Rect& staffRect);
  // Reads a dictionary step by step; any other value leaves every default (and no save path).
  void parse(const Json& options, const cg::Rect& staffRect);

  // 0 photos and videos, 1 photos, 2 videos.
  long filters() const { return filters_; }
  void setFilters(long filters) { filters_ = filters; }
  bool multiple() const { return multiple_; }
  void setMultiple(bool multiple) { multiple_ = multiple; }
  long maximum() const { return maximum_; }
  void setMaximum(long maximum) { maximum_ = maximum; }
  const std::string& onmaxedCBId() const { return onmaxedCBId_; }
  void setOnmaxedCBId(std::string callbackId) { onmaxedCBId_ = std::move(callbackId); }
  const std::vector<std::string>& selected() const { return selected_; }
  void setSelected(std::vector<std::string> selected) { selected_ = std::move(selected); }
  bool allowPerview() const { return allowPerview_; }
  void setAllowPerview(bool allow) { allowPerview_ = allow; }
  bool allowTakePicture() const { return allowTakePicture_; }
  void setAllowTakePicture(bool allow) { allowTakePicture_ = allow; }
  bool allowTakeVideo() const { return allowTakeVideo_; }
  void setAllowTakeVideo(bool allow) { allowTakeVideo_ = allow; }
  double videoMaximumDuration() const { return videoMaximumDuration_; }
  void setVideoMaximumDuration(double seconds) { videoMaximumDuration_ = seconds; }
  bool permissionAlert() const { return permissionAlert_; }
  void setPermissionAlert(bool alert) { permissionAlert_ = alert; }
  const std::string& confirmText() const { return confirmText_; }
  void setConfirmText(std::string text) { confirmText_ = std::move(text); }
  bool editable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }

 private:
  long filters_ = 1;
  bool multiple_ = false;
  long maximum_ = 9;
  std::string onmaxedCBId_;
  std::vector<std::string> selected_;
  bool allowPerview_ = false;
  bool allowTakePicture_ = false;
  bool allowTakeVideo_ = false;
  double videoMaximumDuration_ = 0;
  bool permissionAlert_ = false;
  std::string confirmText_;
  bool editable_ = true;
};
