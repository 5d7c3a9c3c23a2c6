#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class PGMethod;

namespace omvi::core {

// One option object a page operation reads: where a call carries it, and the keys read in it.
struct OptionObject {
  std::string operation;
  // For an entry point that takes a sub-operation's name at argument 0 ("record"): the calls of
  // that sub-operation only; empty for every call of `operation`.
  std::string subOperation = {};
  // The argument's index, then (at most one) element of that argument's array.
  std::vector<std::size_t> at = {};
  // The place holds an array of such objects, each read alike.
  bool each = false;
  // How a warning names the object ("options").
  std::string name = "options";
  std::vector<std::string> keys = {};
  // The keys are all the object has, on this system or any other: every other key is a mistake,
  // not only one spelt near a known key.
  bool closed = false;
};

// The option objects of the page operations, declared by each plug-in as it registers: the one
// list the runtime checks a call's keys against, and the feature reference's option tables are
// held to. Thread-safe.
class OptionKeys {
 public:
  // Declares the option objects of a plug-in class (and of its subclasses that declare none),
  // replacing any declared before.
  static void declare(const std::string& className, std::vector<OptionObject> objects);
  // Every declaration, by class name.
  static std::map<std::string, std::vector<OptionObject>> all();
  // Warns (PGMethod::warnArgument) of each key of `call`'s option objects that its operation
  // does not read, naming the nearest key it reads: a key spelt near one it reads (letter case
  // alone, or a letter or two), or any key of a closed object. Other keys may mean something to
  // the page's other systems and pass unremarked. The call goes on as before.
  static void check(const PGMethod& call, const std::string& className);
};

}  // namespace omvi::core
