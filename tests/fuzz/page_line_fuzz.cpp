// Page lines as pages write them: any bytes through the page-line reader and, on the same text,
// the JSON library. The values must be equal, numbers of the same kind and bits, keys in the same
// order; a text the library refuses must be refused with its own error, and a number beyond a
// double's range found where the reader says, under the keys it names. The command reader above
// it must answer every line, never throw.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/JsonText.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageCommand.h"

namespace {

// Same value, same kinds of number and same bits, same key order; walked without recursion, as
// a hostile text nests as deep as its length allows.
bool same(const Json& a, const Json& b) {
  std::vector<std::pair<const Json*, const Json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->type() != y->type()) return false;
    switch (x->type()) {
      case Json::value_t::object: {
        if (x->size() != y->size()) return false;
        for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
          if (i.key() != j.key()) return false;
          pending.emplace_back(&i.value(), &j.value());
        }
        break;
      }
      case Json::value_t::array:
        if (x->size() != y->size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i) pending.emplace_back(&(*x)[i], &(*y)[i]);
        break;
      case Json::value_t::number_float: {
        const double p = x->get<double>();
        const double q = y->get<double>();
        if (std::memcmp(&p, &q, sizeof p) != 0) return false;
        break;
      }
      default:
        if (*x != *y) return false;
    }
  }
  return true;
}

// Whether any object of `text` holds a key twice (the later value replaces the earlier one).
class RepeatedKeys {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(number_integer_t) { return true; }
  bool number_unsigned(number_unsigned_t) { return true; }
  bool number_float(number_float_t, const string_t&) { return true; }
  bool string(string_t&) { return true; }
  bool binary(binary_t&) { return true; }
  bool start_object(std::size_t) {
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& name) {
    if (!keys_.back().insert(name).second) repeated = true;
    return true;
  }
  bool end_object() {
    keys_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    keys_.emplace_back();
    return true;
  }
  bool end_array() { return end_object(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool repeated = false;

 private:
  std::vector<std::set<std::string>> keys_;
};

// The value `keys` ("\"a\" [1] \"b\"") leads to in `value`; null when they lead nowhere.
const Json* follow(const Json& value, std::string_view keys) {
  const Json* at = &value;
  while (!keys.empty()) {
    if (keys.front() == ' ') {
      keys.remove_prefix(1);
    } else if (keys.front() == '[') {
      const std::size_t end = keys.find(']');
      if (end == std::string_view::npos || !at->is_array()) return nullptr;
      const std::size_t index = std::stoul(std::string(keys.substr(1, end - 1)));
      if (index >= at->size()) return nullptr;
      at = &(*at)[index];
      keys.remove_prefix(end + 1);
    } else {
      // A key as JSON text: up to the first unescaped quote after the opening one.
      std::size_t end = 1;
      while (end < keys.size() && keys[end] != '"') end += keys[end] == '\\' ? 2 : 1;
      if (end >= keys.size() || !at->is_object()) return nullptr;
      const std::string name = Json::parse(keys.substr(0, end + 1)).get<std::string>();
      const auto it = at->find(name);
      if (it == at->end()) return nullptr;
      at = &*it;
      keys.remove_prefix(end + 1);
    }
  }
  return at;
}

// The number the library names in its 406 text: "... number overflow parsing 'N'".
std::string namedNumber(const std::string& what) {
  const std::string lead = "number overflow parsing '";
  const std::size_t at = what.find(lead);
  if (at == std::string::npos || what.back() != '\'') std::abort();
  return what.substr(at + lead.size(), what.size() - at - lead.size() - 1);
}

void checkPlace(std::string_view text, const ns::json::NumberOverflow& e) {
  const std::string number = namedNumber(e.what());
  if (e.byte() > text.size() || text.substr(e.byte(), number.size()) != number) std::abort();
  const std::string shown = e.number();
  if (number.size() <= 32 ? shown != number : !shown.starts_with(number.substr(0, 24))) {
    std::abort();
  }
  // The same text with that number replaced: its keys lead to the replacement, unless a key
  // given twice let a later value take its place or another number is out of range too.
  std::string marked(text.substr(0, e.byte()));
  marked += "\"\\u0001here\"";
  marked += text.substr(e.byte() + number.size());
  const Json value = Json::parse(marked, nullptr, false);
  if (value.is_discarded()) return;
  RepeatedKeys repeated;
  Json::sax_parse(marked, &repeated);
  if (repeated.repeated) return;
  const Json* at = follow(value, e.keys());
  if (!at || *at != "\x01here") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  Json expected;
  std::string refused;
  int refusedId = 0;
  try {
    expected = Json::parse(text);
  } catch (const Json::exception& e) {
    refused = e.what();
    refusedId = e.id;
  }

  try {
    const Json value = ns::json::parse(text);
    if (!refused.empty() || !same(value, expected)) std::abort();
  } catch (const ns::json::NumberOverflow& e) {
    if (refusedId != 406 || refused != e.what()) std::abort();
    checkPlace(text, e);
  } catch (const Json::parse_error& e) {
    if (refused != e.what()) std::abort();
  } catch (const Json::exception& e) {
    // Any other refusal is the library's own, as it stands.
    if (refusedId == 406 || refused != e.what()) std::abort();
  }

  // Every line is answered: read, or refused with a reason.
  try {
    const auto command = omvi::bridge::PageCommand::parse(text);
    if (!command && omvi::bridge::reasonOf(command.error()).empty()) std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
