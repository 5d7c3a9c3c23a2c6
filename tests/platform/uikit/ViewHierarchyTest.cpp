/*
 * Checks the view tree: the order of hooks when a view moves between superviews and windows,
 * subview and sublayer order kept in step, when layout runs under the Driver's pump, where safe
 * area insets come from, and how an overridden interface style reaches descendants. Hooked appends
 * each hook it receives to a shared log, prefixed with its name, so a test can compare the exact
 * sequence.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Driver.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace {

using Log = std::vector<std::string>;

// Records every move, subview and layout hook into the log as "name hook", with (nil) marking a
// null window or superview. The log is held by reference and must outlive the view.
class Hooked : public ui::View {
 public:
  Hooked(std::string name, Log& log, const cg::Rect& frame = {})
      : View(frame), name_(std::move(name)), log_(log) {}
  void willMoveToSuperview(ui::View* v) override {
    add(v ? "willMoveToSuperview" : "willMoveToSuperview(nil)");
  }
  void didMoveToSuperview() override { add("didMoveToSuperview"); }
  void willMoveToWindow(ui::Window* w) override {
    add(w ? "willMoveToWindow" : "willMoveToWindow(nil)");
  }
  void didMoveToWindow() override { add("didMoveToWindow"); }
  void didAddSubview(ui::View*) override { add("didAddSubview"); }
  void willRemoveSubview(ui::View*) override { add("willRemoveSubview"); }
  void layoutSubviews() override { add("layoutSubviews"); }

 private:
  void add(const std::string& what) { log_.push_back(name_ + " " + what); }
  std::string name_;
  Log& log_;
};

TEST(ViewHierarchyTest, MoveHooksComeInTheDeviceOrder) {
  Log log;
  auto window = std::make_shared<ui::Window>();
  auto a = std::make_shared<Hooked>("a", log);
  auto b = std::make_shared<Hooked>("b", log);
  auto child = std::make_shared<Hooked>("child", log);
  auto grandchild = std::make_shared<Hooked>("grandchild", log);
  window->addSubview(a);
  a->addSubview(child);
  child->addSubview(grandchild);
  log.clear();
  // Within the window: no window hooks.
  b->addSubview(child);
  EXPECT_EQ(log,
            (Log{"a willRemoveSubview", "child willMoveToSuperview", "child willMoveToWindow(nil)",
                 "grandchild willMoveToWindow(nil)", "child didMoveToWindow",
                 "grandchild didMoveToWindow", "child didMoveToSuperview", "b didAddSubview"}));
  log.clear();
  // The window is a plain Window, so no didAddSubview appears; every view in b's subtree is told
  // of the new window before any is told it arrived.
  window->addSubview(b);
  EXPECT_EQ(log, (Log{"b willMoveToSuperview", "b willMoveToWindow", "child willMoveToWindow",
                      "grandchild willMoveToWindow", "b didMoveToWindow", "child didMoveToWindow",
                      "grandchild didMoveToWindow", "b didMoveToSuperview"}));
  log.clear();
  child->removeFromSuperview();
  EXPECT_EQ(log, (Log{"b willRemoveSubview", "child willMoveToSuperview(nil)",
                      "child willMoveToWindow(nil)", "grandchild willMoveToWindow(nil)",
                      "child didMoveToWindow", "grandchild didMoveToWindow",
                      "child didMoveToSuperview"}));
  // A view cannot hold its own ancestor.
  log.clear();
  // child was detached above and grandchild is its descendant, so the add is refused before any
  // hook runs.
  grandchild->addSubview(child);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(child->superview(), nullptr);
}

TEST(ViewHierarchyTest, SubviewOrderKeepsTheLayersInStep) {
  auto root = std::make_shared<ui::View>();
  auto a = std::make_shared<ui::View>();
  auto b = std::make_shared<ui::View>();
  auto c = std::make_shared<ui::View>();
  auto extra = std::make_shared<ca::Layer>();
  root->addSubview(a);
  root->layer()->addSublayer(extra);  // a plain layer above the views
  root->addSubview(c);
  // b's layer goes directly below c's, so it lands after extra rather than next to a's.
  root->insertSubviewBelow(b, c.get());
  auto layers = [&] {
    std::vector<ca::Layer*> out;
    for (auto& l : root->layer()->sublayers()) out.push_back(l.get());
    return out;
  };
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<ui::View>>{a, b, c}));
  EXPECT_EQ(layers(), (std::vector<ca::Layer*>{a->layer().get(), extra.get(), b->layer().get(),
                                               c->layer().get()}));
  // Swaps the ends: a, b, c becomes c, b, a. Bringing c to the front then gives b, a, c, and a is
  // already above b.
  root->exchangeSubviewAtIndex(0, 2);
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<ui::View>>{c, b, a}));
  root->bringSubviewToFront(c.get());
  root->insertSubviewAbove(a, b.get());
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<ui::View>>{b, a, c}));
  EXPECT_EQ(layers().back(), c->layer().get());
  root->addSubview(b);
  EXPECT_EQ(root->subviews().back(), b) << "adding again brings to the front";
  c->setTag(7);
  EXPECT_EQ(root->viewWithTag(7), c);
  EXPECT_EQ(root->viewWithTag(8), nullptr);
}

TEST(ViewHierarchyTest, LayoutRunsOncePerTurnAndAroundTheController) {
  Log log;
  class Laid : public ui::ViewController {
   public:
    explicit Laid(Log& log) : log_(log) {}
    // The controller's root view is a Hooked named root, so its layout appears in the same log as
    // the controller's hooks.
    void loadView() override { setView(std::make_shared<Hooked>("root", log_)); }
    void viewWillLayoutSubviews() override { log_.push_back("willLayout"); }
    void viewDidLayoutSubviews() override { log_.push_back("didLayout"); }

   private:
    Log& log_;
  };
  auto window = std::make_shared<ui::Window>();
  auto controller = std::make_shared<Laid>(log);
  window->setRootViewController(controller);
  window->makeKeyAndVisible();
  auto child = std::make_shared<Hooked>("child", log, cg::Rect{{0, 0}, {10, 10}});
  controller->view()->addSubview(child);
  ui::Driver driver;
  // The first pump runs the layout that showing the window asked for; the log is cleared after it
  // so only later passes count.
  driver.pump();
  log.clear();
  child->setNeedsLayout();
  // Two requests before a pump give one pass, and none runs until the pump.
  child->setNeedsLayout();
  EXPECT_TRUE(log.empty());
  driver.pump();
  EXPECT_EQ(log, Log{"child layoutSubviews"});
  log.clear();
  // A new size lays out the view and its superview, superview first.
  child->setFrame({{0, 0}, {20, 20}});
  child->layoutIfNeeded();
  EXPECT_EQ(log, (Log{"willLayout", "root layoutSubviews", "didLayout", "child layoutSubviews"}));
  log.clear();
  child->setCenter({50, 50});
  driver.pump();
  EXPECT_TRUE(log.empty()) << "moving does not lay out";
}

TEST(ViewHierarchyTest, SafeAreaInsetsComeFromTheScreenAndTheBars) {
  auto window = std::make_shared<ui::Window>();
  auto content = std::make_shared<ui::ViewController>();
  auto nav = std::make_shared<ui::NavigationController>(content);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  ui::Driver().pump();
  // The window gets 44 at the top and 34 at the bottom; the navigation bar adds another 44 for the
  // content view, 44 + 44 = 88.
  EXPECT_EQ(window->safeAreaInsets(), (ui::EdgeInsets{44, 0, 34, 0}));
  EXPECT_EQ(content->view()->safeAreaInsets(), (ui::EdgeInsets{88, 0, 34, 0}))
      << "status bar and navigation bar";
  auto near = std::make_shared<ui::View>(cg::Rect{{0, 20}, {375, 100}});
  auto far = std::make_shared<ui::View>(cg::Rect{{0, 300}, {375, 100}});
  content->view()->addSubview(near);
  content->view()->addSubview(far);
  // near starts at y 20 in the content view, so it is overlapped by 88 - 20 = 68 at the top, and
  // its bottom at y 120 is clear of the bottom inset. far starts at y 300, below the 88, so it
  // gets none.
  EXPECT_EQ(near->safeAreaInsets(), (ui::EdgeInsets{68, 0, 0, 0}));
  EXPECT_EQ(far->safeAreaInsets(), ui::EdgeInsets{});
  nav->setNavigationBarHidden(true);
  ui::Driver().pump();
  EXPECT_EQ(content->view()->safeAreaInsets(), (ui::EdgeInsets{44, 0, 34, 0}));
  auto loose = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
  EXPECT_EQ(loose->safeAreaInsets(), ui::EdgeInsets{});
}

TEST(ViewHierarchyTest, AnOverriddenInterfaceStyleReachesTheViewsBelow) {
  class Watching : public ui::View {
   public:
    using ui::View::View;
    // Records the style from before each change, so the list holds previous values, not new ones.
    void traitCollectionDidChange(const ui::TraitCollection& previous) override {
      changes.push_back(previous.userInterfaceStyle);
    }
    std::vector<ui::UserInterfaceStyle> changes;
  };
  auto window = std::make_shared<ui::Window>();
  auto child = std::make_shared<Watching>();
  window->addSubview(child);
  EXPECT_EQ(child->traitCollection().userInterfaceStyle, ui::UserInterfaceStyle::Light);
  window->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
  EXPECT_EQ(child->traitCollection().userInterfaceStyle, ui::UserInterfaceStyle::Dark);
  EXPECT_EQ(child->changes, std::vector<ui::UserInterfaceStyle>{ui::UserInterfaceStyle::Light});
  // Setting the same override again leaves the effective style as it was, and the hook is not
  // called.
  window->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
  EXPECT_EQ(child->changes.size(), 1u) << "no change, no call";
  window->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Unspecified);
  EXPECT_EQ(child->traitCollection().userInterfaceStyle, ui::UserInterfaceStyle::Light);
}

}  // namespace
