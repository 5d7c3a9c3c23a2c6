/*
 * Declares the C++ types behind the object-runtime tests: plain geometry structures and a padded
 * structure with their type encodings, a status enum, and Gadget and its subclass Widget, whose
 * member functions registerTestClasses binds to selectors. Gadget keeps its state in private
 * fields reached through paired getters and setters, so a test can check a call sent through the
 * registry by reading the object back. The TypeEncoding specializations supply the encoding
 * strings the runtime uses for the two structures.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/objc/Object.h"
#include "platform/objc/TypeEncoding.h"

// Classes registered by the object runtime's tests.

struct TestPoint {
  double x = 0;
  double y = 0;
};
struct TestSize {
  double width = 0;
  double height = 0;
};
struct TestRect {
  TestPoint origin;
  TestSize size;
};

// A char followed by an int: 3 bytes of padding inside.
struct TestPacked {
  char tag = 0;
  int value = 0;
};

template <>
struct objc::TypeEncoding<TestRect> {
  static constexpr std::string_view value = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};

template <>
struct objc::TypeEncoding<TestPacked> {
  // c then i, the member types in declaration order; the padding has no place in the encoding.
  static constexpr std::string_view value = "{TestPacked=ci}";
};

// Backed by long, with every value set explicitly; 1 is skipped.
enum class TestStatus : long { NotDetermined = 0, Denied = 2, Authorized = 3 };

class Gadget : public objc::Object {
 public:
  int count() const { return count_; }
  void setCount(int count) { count_ = count; }
  // Accumulates: total(5) twice returns 5, then 10.
  long long total(long long add) { return total_ += add; }
  // With count 4, scaledBy(0.5) gives 2.0.
  double scaledBy(double factor) const { return count_ * factor; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  objc::Id child() const { return child_; }
  void setChild(objc::Id child) { child_ = std::move(child); }
  std::shared_ptr<Gadget> twin() const { return twin_; }
  void setTwin(std::shared_ptr<Gadget> twin) { twin_ = std::move(twin); }
  TestRect frame() const { return frame_; }
  void setFrame(const TestRect& frame) { frame_ = frame; }
  void moveBy(double dx, double dy) {
    frame_.origin.x += dx;
    frame_.origin.y += dy;
  }
  // Built on each call from the tag p and the current count.
  TestPacked packed() const { return {'p', count_}; }
  std::string title() const { return title_; }
  void setTitle(const std::string& title) { title_ = title; }
  // The pointer stays valid only until label_ next changes.
  const char* label() const { return label_.c_str(); }
  // A null pointer is stored as the text (null) instead of being read.
  void setLabel(const char* label) { label_ = label ? label : "(null)"; }
  // Calls the completion at once with this object and the enabled flag; a nil completion is
  // skipped.
  void notify(const std::function<void(objc::Id, bool)>& completion) {
    // Set before the call: false for an empty completion, true otherwise.
    notified_ = static_cast<bool>(completion);
    // shared_from_this requires the Gadget to be owned by a shared_ptr when notify runs.
    if (completion) completion(shared_from_this(), enabled_);
  }
  bool notified() const { return notified_; }
  std::function<int(int)> adderFor(int base) const {
    // base is captured by value, so adderFor(3) gives a function for which 4 yields 7, even after
    // the Gadget is gone.
    return [base](int value) { return base + value; };
  }

  static TestStatus authorizationStatus() { return TestStatus::Authorized; }
  static std::shared_ptr<Gadget> gadgetWithCount(int count) {
    auto gadget = std::make_shared<Gadget>();
    gadget->setCount(count);
    return gadget;
  }
  static TestRect unitRect() { return {{0, 0}, {1, 1}}; }

 private:
  int count_ = 0;
  long long total_ = 0;
  bool enabled_ = false;
  objc::Id child_;
  std::shared_ptr<Gadget> twin_;
  TestRect frame_;
  // The tests rely on this initial title.
  std::string title_ = "gadget";
  std::string label_;
  bool notified_ = false;
};

// A registered subclass with one method of its own.
class Widget : public Gadget {
 public:
  std::string spin() { return "spinning"; }
};

// Registers "Gadget" and "Widget"; safe to call from every test.
void registerTestClasses();
