/*
 * Decides whether an asset record passes a fetch's predicate and orders records by sort
 * descriptors. matches splits the predicate into clauses, compare parses each into key, operator
 * and number, and valueOf reads the keyed field from the record as a double. An unknown key or a
 * clause that cannot be parsed throws std::invalid_argument.
 */
#include "platform/photos/FetchOptions.h"
#include "platform/foundation/Json.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/photos/LibraryStore.h"

namespace ph {
namespace {

// Strips only spaces and tabs; an all-blank string gives an empty one.
std::string trim(const std::string& text) {
  auto begin = text.find_first_not_of(" \t");
  auto end = text.find_last_not_of(" \t");
  return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

double valueOf(const AssetRecord& r, const std::string& key) {
  if (key == "mediaType") return static_cast<double>(r.mediaType);
  if (key == "mediaSubtypes") return static_cast<double>(r.mediaSubtypes);
  if (key == "pixelWidth") return r.pixelWidth;
  if (key == "pixelHeight") return r.pixelHeight;
  if (key == "duration") return r.duration;
  if (key == "creationDate") return r.creationDate;
  if (key == "modificationDate") return r.modificationDate;
  throw std::invalid_argument("unsupported key \"" + key + "\" in a photo-library fetch");
}

bool compare(const AssetRecord& r, const std::string& clause) {
  // Two-character operators come first: searched as ">", "a >= 1" leaves "= 1", which is no number
  // and would throw.
  static const char* kOperators[] = {"==", "!=", ">=", "<=", "=", ">", "<"};
  for (const char* op : kOperators) {
    auto at = clause.find(op);
    if (at == std::string::npos) continue;
    std::string key = trim(clause.substr(0, at));
    std::string text = trim(clause.substr(at + std::string(op).size()));
    char* end = nullptr;
    double wanted = std::strtod(text.c_str(), &end);
    // A non-numeric right side stops the search instead of trying later operators, so the clause
    // throws below.
    if (text.empty() || !end || *end != '\0') break;
    double value = valueOf(r, key);
    std::string o = op;
    if (o == "==" || o == "=") return value == wanted;
    if (o == "!=") return value != wanted;
    if (o == ">=") return value >= wanted;
    if (o == "<=") return value <= wanted;
    if (o == ">") return value > wanted;
    return value < wanted;
  }
  throw std::invalid_argument("unsupported predicate \"" + clause + "\" in a photo-library fetch");
}

}  // namespace

bool FetchOptions::matches(const AssetRecord& record) const {
  if (record.hidden && !includeHiddenAssets) return false;
  // A missing or blank predicate keeps every record that the hidden check lets through.
  if (!predicate || trim(*predicate).empty()) return true;
  std::string rest = *predicate;
  for (;;) {
    auto andWord = rest.find(" AND ");
    auto andSign = rest.find("&&");
    // The earlier joiner wins. For "mediaType == 1 AND pixelWidth > 100", the cut is at " AND "
    // and 5 characters are skipped.
    auto cut = std::min(andWord, andSign);
    if (cut == std::string::npos) return compare(record, trim(rest));
    if (!compare(record, trim(rest.substr(0, cut)))) return false;
    rest = rest.substr(cut + (cut == andWord ? 5 : 2));
  }
}

void FetchOptions::sort(std::vector<AssetRecord>& records) const {
  if (sortDescriptors.empty()) return;
  for (const auto& d : sortDescriptors) {
    // Checks each key once before sorting, so an unknown key throws before any record moves. An
    // empty vector never throws.
    if (!records.empty()) (void)valueOf(records.front(), d.key);
  }
  std::stable_sort(records.begin(), records.end(),
                   [this](const AssetRecord& a, const AssetRecord& b) {
                     for (const auto& d : sortDescriptors) {
                       double x = valueOf(a, d.key);
                       double y = valueOf(b, d.key);
                       // Equal values defer to the next descriptor. If all are equal, false keeps
                       // input order under the stable sort.
                       if (x == y) continue;
                       return d.ascending ? x < y : x > y;
                     }
                     return false;
                   });
}

}  // namespace ph
