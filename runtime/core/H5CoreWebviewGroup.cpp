/*
 * Puts every member's view, hidden, into one container view tagged with the group id, then shows
 * the member named by "selected". show is the one place that changes the selection. setSelectIndex
 * adds the change notification, which the constructor's first show does not post.
 */
#include "runtime/core/H5CoreWebviewGroup.h"

#include <utility>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/View.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/Strings.h"

H5CoreWebviewGroup::H5CoreWebviewGroup(std::string groupID, Json options,
                                       std::vector<std::shared_ptr<SLXCoreAppFrame>> members)
    : groupID_(std::move(groupID)),
      options_(options.is_object() ? std::move(options) : Json::object()),
      members_(std::move(members)),
      view_(std::make_shared<ui::View>()) {
  view_->setAccessibilityIdentifier(groupID_);
  for (const auto& member : members_) {
    member->view()->setHidden(true);
    view_->addSubview(member->view());
  }
  // A missing or non-integer "selected" shows member 0; an index outside the members (any index
  // when there are none) shows nothing and leaves selectIndex at -1.
  const Json selected = options_.value("selected", Json(0));
  show(selected.is_number_integer() ? selected.get<int>() : 0);
}

H5CoreWebviewGroup::~H5CoreWebviewGroup() = default;

void H5CoreWebviewGroup::show(int index) {
  if (index < 0 || index >= static_cast<int>(members_.size())) return;
  selectIndex_ = index;
  for (int i = 0; i < static_cast<int>(members_.size()); ++i) {
    members_[i]->view()->setHidden(i != index);
  }
  // A member made without loading loads only once it is shown.
  members_[index]->loadPendingIfNeeded();
}

void H5CoreWebviewGroup::setSelectIndex(int index) {
  if (index < 0 || index >= static_cast<int>(members_.size())) return;
  show(index);
  ns::NotificationCenter::defaultCenter().post(H5CoreWebviewGroupSelectchanged, shared_from_this(),
                                               Json{{g_slx_string_id, groupID_}, {"page", index}});
}

void H5CoreWebviewGroup::layoutMembers() {
  // Members are laid out against the group view's bounds, not the window's.
  for (const auto& member : members_) member->layoutInWindow(view_->bounds());
}
