/*
 * Tracks whether the simulated keyboard is up and types into the focused text input. show and hide
 * flip visible_, read the frame before and after the flip, post the will-notification at once and
 * schedule the did-notification after kAnimationDuration. Each show, hide and hideUnlessEditing
 * call, and the reset hook, bumps generation_; each deferred callback captures it and gives up
 * once it has moved, so only the latest request completes. The typing methods look the first
 * responder up as a TextInput for each action and return false when it is not one.
 */
#include "platform/uikit/Keyboard.h"

#include <chrono>
#include <mutex>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextInput.h"

namespace ui {
namespace {

// Null when there is no first responder or it is not a TextInput; the callers here use it only as
// a yes/no test.
TextInput* currentInput() {
  auto responder = Responder::currentFirstResponder();
  return dynamic_cast<TextInput*>(responder.get());
}

// Keys, one character each (a whole UTF-8 sequence).
std::vector<std::string> keys(const std::string& text) {
  std::vector<std::string> result;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
    // 11110xxx is 4, and any other byte becomes a key of its own. For "é" (0xC3 0xA9), 0xC3 >> 5
    // is 6, so both bytes form one key.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut short by the end of the string is clamped, so substr stays in range and the
    // loop ends.
    n = std::min(n, text.size() - i);
    result.push_back(text.substr(i, n));
    i += n;
  }
  return result;
}

}  // namespace

Keyboard& Keyboard::shared() {
  static Keyboard keyboard;
  static std::once_flag once;
  // Registered once, on first use. A reset hides without notifications and bumps the generation,
  // so pending deferred work is dropped.
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ui.Keyboard", [] {
      keyboard.visible_ = false;
      ++keyboard.generation_;
    });
  });
  return keyboard;
}

cg::Rect Keyboard::frame() const {
  auto screen = Screen::mainScreen();
  cg::Rect s = screen->bounds();
  double height = Device::currentDevice()->profile().keyboardHeight(screen->interfaceOrientation());
  // Hidden, the keyboard sits just below the bottom edge: on a screen 800 high with a keyboard 300
  // high, y is 500 when visible and 800 when hidden.
  double y = visible_ ? s.maxY() - height : s.maxY();
  return {{0, y}, {s.width(), height}};
}

Json Keyboard::rectToJson(const cg::Rect& r) {
  return Json{
      {"x", r.origin.x}, {"y", r.origin.y}, {"width", r.size.width}, {"height", r.size.height}};
}

cg::Rect Keyboard::rectFromUserInfo(const Json& userInfo, const char* key) {
  auto it = userInfo.find(key);
  // A missing key or a non-object value gives the zero rect; a missing or non-numeric field inside
  // it counts as 0.
  if (it == userInfo.end() || !it->is_object()) return {};
  auto number = [&](const char* k) {
    auto v = it->find(k);
    return v != it->end() && v->is_number() ? v->get<double>() : 0.0;
  };
  return {{number("x"), number("y")}, {number("width"), number("height")}};
}

void Keyboard::post(const char* name, const cg::Rect& begin, const cg::Rect& end) {
  Json info{{kKeyboardFrameBeginUserInfoKey, rectToJson(begin)},
            {kKeyboardFrameEndUserInfoKey, rectToJson(end)},
            {kKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
            {kKeyboardAnimationCurveUserInfoKey, 7},
            {"UIKeyboardIsLocalUserInfoKey", true}};
  ns::NotificationCenter::defaultCenter().post(name, nullptr, info);
}

void Keyboard::show() {
  // Bumped even when already visible, which cancels a pending hideUnlessEditing.
  ++generation_;
  if (visible_) return;
  // begin is read before visible_ flips and end after, so the notification carries the off-screen
  // and on-screen frames.
  cg::Rect begin = frame();
  visible_ = true;
  cg::Rect end = frame();
  post(kKeyboardWillShowNotification, begin, end);
  int generation = generation_;
  dispatch::MainQueue::shared()->after(std::chrono::duration_cast<base::Clock::Duration>(
                                           std::chrono::duration<double>(kAnimationDuration)),
                                       [generation, begin, end] {
                                         Keyboard& k = Keyboard::shared();
                                         // Dropped when any later call moved the generation or the
                                         // keyboard was hidden meanwhile.
                                         if (k.generation_ != generation || !k.visible_) return;
                                         k.post(kKeyboardDidShowNotification, begin, end);
                                       });
}

void Keyboard::hideUnlessEditing() {
  int generation = ++generation_;
  // Deferred one main-loop turn so that focus moving to another text input in the same turn keeps
  // the keyboard up.
  dispatch::MainQueue::shared()->async([generation] {
    Keyboard& k = Keyboard::shared();
    if (k.generation_ != generation || currentInput()) return;
    k.hide();
  });
}

void Keyboard::hide() {
  ++generation_;
  if (!visible_) return;
  cg::Rect begin = frame();
  visible_ = false;
  cg::Rect end = frame();
  post(kKeyboardWillHideNotification, begin, end);
  int generation = generation_;
  dispatch::MainQueue::shared()->after(std::chrono::duration_cast<base::Clock::Duration>(
                                           std::chrono::duration<double>(kAnimationDuration)),
                                       [generation, begin, end] {
                                         Keyboard& k = Keyboard::shared();
                                         if (k.generation_ != generation || k.visible_) return;
                                         k.post(kKeyboardDidHideNotification, begin, end);
                                       });
}

bool Keyboard::type(const std::string& text) {
  if (!currentInput()) return false;
  for (const auto& key : keys(text)) {
    // Typing may move the first responder (a delegate that resigns it).
    auto responder = Responder::currentFirstResponder();
    // Looked up per key because typing may move the focus; returning false leaves the keys already
    // typed in place.
    auto* input = dynamic_cast<TextInput*>(responder.get());
    if (!input) return false;
    if (key == "\n") {
      input->returnKeyPressed();
    } else {
      input->insertText(key);
    }
  }
  return true;
}

bool Keyboard::deleteBackward(int count) {
  // A count of zero or less returns true without looking at the first responder.
  for (int i = 0; i < count; ++i) {
    auto responder = Responder::currentFirstResponder();
    auto* input = dynamic_cast<TextInput*>(responder.get());
    if (!input) return false;
    input->deleteBackward();
  }
  return true;
}

bool Keyboard::paste(const std::string& text) {
  auto responder = Responder::currentFirstResponder();
  auto* input = dynamic_cast<TextInput*>(responder.get());
  if (!input) return false;
  // The whole text goes in with one insertText call, so a newline in it is inserted rather than
  // pressing return.
  Pasteboard::generalPasteboard()->setString(text);
  input->insertText(text);
  return true;
}

bool Keyboard::compose(const std::string& text) {
  auto responder = Responder::currentFirstResponder();
  auto* input = dynamic_cast<TextInput*>(responder.get());
  return input && input->setMarkedText(text);
}

bool Keyboard::commit(const std::optional<std::string>& text) {
  auto responder = Responder::currentFirstResponder();
  auto* input = dynamic_cast<TextInput*>(responder.get());
  return input && input->unmarkText(text);
}

bool Keyboard::pressReturn() {
  auto responder = Responder::currentFirstResponder();
  auto* input = dynamic_cast<TextInput*>(responder.get());
  if (!input) return false;
  input->returnKeyPressed();
  return true;
}

}  // namespace ui
