// Layout, child views and groups.
#include "plugins/window/PGUI.h"

#include <utility>

#include "platform/objc/Send.h"
#include "platform/uikit/View.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/H5CoreWebviewGroup.h"
#include "runtime/core/H5WebviewStyleDiff.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXNView.h"
#include "runtime/core/Strings.h"

// The styles are payload[1][0]. They are compared with the old options before being stored; after
// setOptions the diff would find no change and layoutChange would stay false.
void PGUI::JSWindow_setOption(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  auto app = appContext();
  if (!frame || !app) return;
  const Json& styles = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  bool layoutChange = false;
  if (styles.is_object()) {
    layoutChange = H5WebviewStyleDiff::diffWithOldSytles(styles, frame->options()).hasLayoutChange;
    frame->setOptions(styles);
  }
  // A child window is re-hung in its parent, docking when position or dock is set. The parent lays
  // out its children only when the diff found a layout change, and the top-level branch is
  // skipped.
  if (auto parent = frame->parent() ? window(Json(*frame->parent())) : nullptr) {
    const bool docking =
        styles.is_object() && (!styles.value(g_slx_string_position, Json()).is_null() ||
                               !styles.value(g_slx_string_dock, Json()).is_null());
    parent->setNViewSuperView(frame, docking);
    if (layoutChange) parent->layoutChildren();
    return;
  }
  // A top-level window with a layout key gets its destination rect recomputed against the app
  // window's bounds.
  if (H5WebviewStyleDiff::hasLayoutKey(styles)) {
    frame->NWindowShowSetOptionAnimationDestLayoutRect(app->appWindow()->view()->bounds());
  }
}

void PGUI::JSWindow_setSoftinputTemporary(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  const Json& options = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  // Non-object options are ignored.
  if (frame && options.is_object()) frame->setSoftinputTemporary(options);
}

void PGUI::JSWindow_updateSubNViews(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  const Json& list = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  // Non-array lists are ignored.
  if (frame && list.is_array()) frame->updateSubNViews(list);
}

// The args are [child type, child id]. A WebviewGroup is handed to the app window; anything else
// is looked up first among appended views, then among windows.
void PGUI::JSWindow_append(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto parent = window(payload[0]);
  auto app = appContext();
  const Json& args = payload[1];
  const auto childId = omvi::core::Argument::textAt(args, 1);
  if (!parent || !app || !childId) return;
  if (omvi::core::Argument::element(args, 0) == "WebviewGroup") {
    app->appWindow()->appendWebviewGroup(*childId, parent->frameID());
    return;
  }
  objc::Id child;
  std::shared_ptr<SLXCoreAppFrame> childWindow;
  if (auto view = m_pWindowAppendView.find(*childId); view != m_pWindowAppendView.end()) {
    child = view->second;
  } else if ((childWindow = window(Json(*childId)))) {
    child = childWindow;
  }
  auto view = SLXCoreAppFrame::viewOfNView(child);
  // Appending a window to itself, or appending an ancestor of the parent, would make a view its
  // own ancestor, so both are refused.
  if (!view || childWindow == parent || parent->view()->isDescendantOfView(view.get())) return;
  if (view->rawSuperview()) {
    // An attached child is accepted only if it is a window without a parent, which is then
    // detached first. Attached native views and windows that already have a parent are refused.
    if (!childWindow || childWindow->parent()) return;
    app->appWindow()->removeFrameFromParent(childWindow);
  }
  parent->appendNView(child, *childId);
  // Layout is requested only if appendNView left the child attached.
  if (view->rawSuperview()) parent->setNeedsLayout();
}

void PGUI::removeChild(const Json& payload, std::size_t position) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  const auto id = omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), position);
  // Layout options are reapplied only when a view with that id was really removed. Remove reads
  // the id at position 0 and removeNativeView at position 1.
  if (frame && id && frame->removedNViewById(*id)) frame->layoutApplyOptions();
}

void PGUI::JSWindow_remove(const Json& payload) { removeChild(payload, 0); }

void PGUI::JSWindow_removeNativeView(const Json& payload) { removeChild(payload, 1); }

void PGUI::JSWindow_appendNativeView(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto frame = window(payload[0]);
  auto app = appContext();
  const auto nativeId = omvi::core::Argument::textAt(payload[1], 1);
  if (!frame || !app || !nativeId) return;
  // The payload is [window id, [feature name, native id]]. The app window's registry is tried
  // first, then the plug-in behind the feature.
  auto native = app->appWindow()->getNativeViewById(*nativeId);
  if (!native)
    native = nativeViewOfFeature(omvi::core::Argument::element(payload[1], 0), *nativeId);
  if (!native) return;
  // The native view leaves any earlier parent before being appended.
  native->view()->removeFromSuperview();
  frame->appendNView(native, *nativeId);
  if (native->view()->rawSuperview()) frame->setNeedsLayout();
}

std::shared_ptr<PGNativeView> PGUI::nativeViewOfFeature(const Json& feature,
                                                        const std::string& nativeId) const {
  auto app = appContext();
  auto caller = JSFrameContext();
  if (!app || !caller || !feature.is_string()) return nullptr;
  // The feature name maps to a class name, and the class name to the calling page's plug-in
  // instance. Any gap yields null.
  auto className = app->featureList()->classNameForFeature(feature.get<std::string>());
  auto plugin = className ? caller->getPluginInstance(*className) : nullptr;
  // Only a plug-in that answers the question is asked.
  auto found = objc::send<objc::Id>(plugin, objc::Selector("__getNativeViewById:"), nativeId);
  // Whatever the plug-in returns counts only if it is a PGNativeView.
  return found ? std::dynamic_pointer_cast<PGNativeView>(*found) : nullptr;
}

void PGUI::JSWindow_removeFromParent(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!frame || !frame->parent()) return;
  // A window with no parent, or whose parent id finds no window, is left as it is.
  if (auto parent = window(Json(*frame->parent()))) parent->removedNView(frame);
}

std::optional<std::string> PGUI::JSWindow_findViewById(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return std::nullopt;
  const auto id = omvi::core::Argument::textAt(payload[1], 0);
  if (!id) return std::nullopt;
  // Appended views report identity and uuid only when non-empty, plus their options. Windows
  // report their frame id as uuid.
  Json description = Json::object();
  if (auto view = m_pWindowAppendView.find(*id); view != m_pWindowAppendView.end()) {
    const auto& found = view->second;
    if (!found->identity().empty()) description["identity"] = found->identity();
    if (!found->viewUUID().empty()) description["uuid"] = found->viewUUID();
    description["option"] = found->options();
  } else if (auto frame = window(Json(*id))) {
    description["uuid"] = frame->frameID();
    description["option"] = frame->options();
  } else {
    // An unknown id returns nullopt, not a null result.
    return std::nullopt;
  }
  return resultWithJSON(description);
}

// The payload is [group id, [window specs, group options, callback id]]. Specs that fail to create
// a window are skipped without stopping the group.
void PGUI::JSWindow_createGroup(const Json& payload) {
  auto app = appContext();
  const auto groupId = omvi::core::Argument::textAt(payload, 0);
  const Json& args = omvi::core::Argument::element(payload, 1);
  if (!app || !groupId || !args.is_array()) return;
  std::vector<std::shared_ptr<SLXCoreAppFrame>> members;
  if (const Json& specs = omvi::core::Argument::element(args, 0); specs.is_array()) {
    for (const Json& spec : specs) {
      if (auto member = createWindow(spec, false)) members.push_back(member);
    }
  }
  if (auto caller = JSFrameContext()) {
    // The callback is stored in the calling page's hash under the group id, which is where
    // Selection delivery looks for it.
    if (auto callbackId = omvi::core::Argument::textAt(args, 2))
      caller->callBackHash()[*groupId] = *callbackId;
  }
  app->appWindow()->createWebviewGroup(omvi::core::Argument::element(args, 1), *groupId,
                                       std::move(members));
}

void PGUI::JSWindow_setSelectIndex(const Json& payload) {
  auto app = appContext();
  const auto groupId = omvi::core::Argument::textAt(payload, 0);
  // -1 serves both as the default and as the refusal mark, so an explicit -1 from the page is
  // ignored as well.
  const long index = PGPluginParamHelper::getIntValue(
      omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0), -1);
  if (!app || !groupId || index == -1) return;
  if (auto group = app->appWindow()->getWebviewGroupByID(*groupId)) {
    group->setSelectIndex(static_cast<int>(index));
  }
}

std::optional<std::string> PGUI::JSWindow_Sync_getSubNViews(const Json& payload) {
  Json list = Json::array();
  if (auto frame = window(omvi::core::Argument::element(payload, 0))) {
    for (const auto& child : frame->allSubNViews()) {
      // Only PGNativeView children are listed. An empty jsId is passed on as absent.
      if (auto native = std::dynamic_pointer_cast<PGNativeView>(child)) {
        list.push_back(
            warp(native->nativeId(),
                 native->jsId().empty() ? std::nullopt : std::optional<std::string>(native->jsId()),
                 Json::object()));
      }
    }
  }
  return resultWithArray(list);
}
