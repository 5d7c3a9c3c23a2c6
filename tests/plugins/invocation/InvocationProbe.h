#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objc/Object.h"
#include "platform/objc/Selector.h"
#include "platform/objc/TypeEncoding.h"

// Native classes the bridge's tests reach by name.

struct ProbeRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A char followed by an int: 8 bytes, smaller than a rectangle.
struct ProbePacked {
  char tag = 0;
  int value = 0;
};

template <>
struct objc::TypeEncoding<ProbeRect> {
  static constexpr std::string_view value = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};

template <>
struct objc::TypeEncoding<ProbePacked> {
  static constexpr std::string_view value = "{ProbePacked=ci}";
};

// "InvocationProbe": methods of every parameter and return type, attributes, structures, blocks
// and a delegate it calls ("InvocationProbeDelegate").
class InvocationProbe : public objc::Object {
 public:
  std::string title;
  long long first = 0;
  long long second = 0;
  ProbeRect frame;
  objc::Id delegate;
  std::function<void(objc::Id, bool)> handler;
  std::vector<std::string> calls;

  static int classCalls;
};

// "UIAlertViewProbe": a class whose name selects the legacy deferred call path.
class UIAlertViewProbe : public objc::Object {
 public:
  int shown = 0;
};

// Registers these classes, "FailingAlloc" (whose alloc throws) and the delegate protocol. Safe to
// repeat.
void registerProbeClasses();
