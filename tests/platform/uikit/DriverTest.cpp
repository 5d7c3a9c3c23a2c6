/*
 * Checks the test driver that finds views on screen, dumps the view tree, and sends touches to the
 * front window. Each test builds a DriverStage, adds views to its root controller's view, then
 * queries through the driver by text, tag, accessibility label or identifier, or class. A last
 * test checks that posted accessibility notifications are kept in order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Accessibility.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/WindowStage.h"

namespace {

struct DriverStage : omvi::testing::WindowStage {
  // Every DriverStage registers the classes first, before any lookup below by class name such as
  // "UIButton".
  DriverStage() { ui::registerClasses(); }
};

TEST(DriverTest, FindsOnlyWhatIsOnScreenFrontMostFirst) {
  DriverStage s;
  auto back = std::make_shared<ui::Label>(cg::Rect{{10, 100}, {100, 20}});
  back->setText("Hello");
  auto front = ui::Button::buttonWithType(ui::ButtonType::System);
  // The button overlaps the label and is added after it, so it is in front.
  front->setFrame({{10, 100}, {100, 40}});
  front->setTitle("Hello", ui::kControlStateNormal);
  front->setTag(42);
  auto hidden = std::make_shared<ui::Label>(cg::Rect{{10, 300}, {100, 20}});
  hidden->setText("Hello");
  hidden->setHidden(true);
  auto labelled = std::make_shared<ui::View>(cg::Rect{{10, 400}, {40, 40}});
  labelled->setAccessibilityLabel("close");
  auto identified = std::make_shared<ui::View>(cg::Rect{{10, 500}, {40, 40}});
  identified->setAccessibilityIdentifier("closeBox");
  s.root->view()->addSubview(back);
  s.root->view()->addSubview(front);
  s.root->view()->addSubview(hidden);
  s.root->view()->addSubview(labelled);
  s.root->view()->addSubview(identified);

  auto all = s.driver.findAllByText("Hello");
  ASSERT_EQ(all.size(), 2u) << "the button's own title label stands for the button";
  EXPECT_EQ(all[0], front);
  // Front-most first: the button, then the label behind it; the hidden label is left out.
  EXPECT_EQ(all[1], back);
  EXPECT_EQ(s.driver.findByTag(42), front);
  EXPECT_EQ(s.driver.findByAccessibilityLabel("close"), labelled);
  // What a script's "find" lists: texts, accessibility labels and identifiers, in reading order.
  EXPECT_EQ(s.driver.findInReadingOrder("close"), std::vector<std::shared_ptr<ui::View>>{labelled});
  EXPECT_EQ(s.driver.findInReadingOrder("closeBox"),
            std::vector<std::shared_ptr<ui::View>>{identified});
  EXPECT_EQ(s.driver.findAllByClass("UIButton").size(), 1u);
  // The hidden label does not count.
  EXPECT_EQ(s.driver.findAllByClass("UILabel").size(), 2u)
      << "the visible label and the button's title label";
  EXPECT_NE(s.driver.findByClass("UIControl"), nullptr) << "subclasses count";
  EXPECT_EQ(s.driver.findAll<ui::Button>().size(), 1u);
  EXPECT_EQ(s.driver.findByText("Nowhere"), nullptr);
  EXPECT_FALSE(s.driver.tap("Nowhere"));
  // Nothing in a hidden window is found.
  s.window->setHidden(true);
  // Hiding the window hides everything in it.
  EXPECT_EQ(s.driver.findByText("Hello"), nullptr);
}

TEST(DriverTest, DumpsTheTreeWithWhatIdentifiesEachView) {
  DriverStage s;
  auto field = std::make_shared<ui::TextField>(cg::Rect{{10, 100}, {200, 30}});
  field->setPlaceholder("Search");
  field->setTag(3);
  s.root->view()->addSubview(field);
  // A button showing only an image is named by the image's resource, as a screen reader says it.
  const std::filesystem::path png = omvi::testing::sandbox() / "CloseBtn@2x.png";
  {
    // A one-pixel image of four 255 bytes, its first byte skipped as alpha, is saved as PNG so the
    // button's image comes from a named file.
    auto pixels = ui::Image::imageWithCGImage(cg::Image::createWithPixels(
        1, 1, std::vector<std::uint8_t>(4, 255).data(), 4, cg::ImageAlphaInfo::NoneSkipFirst));
    auto data = ui::ImagePNGRepresentation(*pixels);
    ASSERT_TRUE(data);
    std::ofstream(png, std::ios::binary)
        .write(reinterpret_cast<const char*>(data->data()),
               static_cast<std::streamsize>(data->size()));
  }
  auto close = ui::Button::buttonWithType(ui::ButtonType::Custom);
  close->setFrame({{300, 40}, {44, 44}});
  close->setImage(ui::Image::imageWithContentsOfFile(png), ui::kControlStateNormal);
  s.root->view()->addSubview(close);
  std::string dump = s.driver.dumpViewTree();
  // The window covers the whole 375 by 812 screen.
  EXPECT_NE(dump.find("UIWindow (0 0; 375 812)\n"), std::string::npos) << dump;
  // The field sits one level below the root view, which is below the window; with no text set, its
  // placeholder is shown as the text.
  EXPECT_NE(dump.find("\n    UITextField (10 100; 200 30) tag=3 text=\"Search\"\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("\n    UIButton (300 40; 44 44) label=\"CloseBtn\"\n"), std::string::npos)
      << dump;
}

TEST(DriverTest, TouchesGoToTheFrontWindow) {
  DriverStage s;
  // The alert-level overlay covers only the top 200 points of the screen.
  auto overlay = std::make_shared<ui::Window>(cg::Rect{{0, 0}, {375, 200}});
  overlay->setWindowLevel(ui::kWindowLevelAlert);
  auto button = ui::Button::buttonWithType(ui::ButtonType::System);
  button->setFrame({{0, 0}, {375, 200}});
  button->setTitle("Top", ui::kControlStateNormal);
  overlay->addSubview(button);
  overlay->setHidden(false);
  auto below = ui::Button::buttonWithType(ui::ButtonType::System);
  below->setFrame({{0, 0}, {375, 400}});
  below->setTitle("Below", ui::kControlStateNormal);
  s.root->view()->addSubview(below);
  int top = 0;
  int under = 0;
  button->addTarget([&](ui::Control&) { ++top; }, ui::kControlEventTouchUpInside);
  below->addTarget([&](ui::Control&) { ++under; }, ui::kControlEventTouchUpInside);
  s.driver.tapAt({100, 100});
  // y 100 falls inside the overlay and hits its button; y 300 lies below it and reaches the button
  // in the main window.
  s.driver.tapAt({100, 300});
  EXPECT_EQ(top, 1);
  EXPECT_EQ(under, 1);
  // Showing the overlay does not make it the key window.
  EXPECT_FALSE(overlay->isKeyWindow());
  EXPECT_TRUE(s.window->isKeyWindow());
}

TEST(AccessibilityTest, PostsAreKeptInOrder) {
  auto view = std::make_shared<ui::View>();
  ui::Accessibility::postNotification(ui::AccessibilityNotification::LayoutChanged, view);
  // A null argument is kept like any other.
  ui::Accessibility::postNotification(ui::AccessibilityNotification::ScreenChanged, nullptr);
  ASSERT_EQ(ui::Accessibility::posted().size(), 2u);
  EXPECT_EQ(ui::Accessibility::posted()[0].argument, view);
  EXPECT_EQ(ui::Accessibility::posted()[1].notification,
            ui::AccessibilityNotification::ScreenChanged);
}

}  // namespace
