#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"

namespace ui {
class View;
}

class SLXCoreAppFrame;

// Web views shown one at a time in one place: its member windows fill the group's view, and only
// the selected one shows. The group's options are styles that place it in the window it is
// appended to (SLXCoreAppFrame::rectForStyles), and "selected" (the index shown first, 0
// without). Made by the window manager (SLXAppWindow::createWebviewGroup). Main thread.
class H5CoreWebviewGroup : public objc::Object {
 public:
  H5CoreWebviewGroup(std::string groupID, Json options,
                     std::vector<std::shared_ptr<SLXCoreAppFrame>> members);
  ~H5CoreWebviewGroup() override;

  const std::string& groupID() const { return groupID_; }
  const Json& options() const { return options_; }
  const std::shared_ptr<ui::View>& view() const { return view_; }
  const std::vector<std::shared_ptr<SLXCoreAppFrame>>& subWebviews() const { return members_; }
  // -1 before anything is selected.
  int selectIndex() const { return selectIndex_; }
  // Shows member `index` (loading it when it was made without loading) and hides the others,
  // then posts H5CoreWebviewGroupSelectchanged with {"id", "page"}. An index outside the
  // members does nothing.
  void setSelectIndex(int index);
  // Fills the group's view with the members again.
  void layoutMembers();

 private:
  void show(int index);

  std::string groupID_;
  Json options_;
  std::vector<std::shared_ptr<SLXCoreAppFrame>> members_;
  std::shared_ptr<ui::View> view_;
  int selectIndex_ = -1;
};
