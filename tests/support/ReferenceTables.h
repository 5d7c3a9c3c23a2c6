#pragma once

// The tables of docs/reference.md as the tests that hold it to the code read them.

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace omvi::testing {

// The rows of the reference's tables whose first column is headed `column`, each the texts of its
// cells ("| a | b |": cells between " | "; an escaped "\|" inside one has no space before it).
inline std::vector<std::vector<std::string>> referenceRows(const std::string& reference,
                                                           const std::string& column) {
  std::vector<std::vector<std::string>> rows;
  bool inTable = false;
  std::istringstream lines(reference);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("| " + column + " |")) {
      inTable = true;
      continue;
    }
    if (!line.starts_with("|")) inTable = false;
    if (!inTable || line.starts_with("|---")) continue;
    std::vector<std::string> cells;
    std::size_t start = 2;
    for (std::size_t at = line.find(" |", start); at != std::string::npos;
         at = line.find(" |", start)) {
      cells.push_back(line.substr(start, at - start));
      start = at + 3;
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

// The `names` written in code in a cell.
inline std::vector<std::string> codeNames(const std::string& cell) {
  static const std::regex code("`([^`]+)`");
  std::vector<std::string> names;
  for (std::sregex_iterator it(cell.begin(), cell.end(), code), end; it != end; ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// The `names` in the first column of those tables.
inline std::set<std::string> referenceNames(const std::string& reference,
                                            const std::string& column) {
  std::set<std::string> names;
  for (const auto& row : referenceRows(reference, column)) {
    if (row.empty()) continue;
    for (auto& name : codeNames(row.front())) names.insert(std::move(name));
  }
  return names;
}

}  // namespace omvi::testing
