#pragma once

// The tables of docs/reference.md as the tests that hold it to the code read them.

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace omvi::testing {

// The texts of the cells of a table row ("| a | b |": cells between " | "; an escaped "\|" inside
// one has no space before it).
inline std::vector<std::string> tableCells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 2;
  for (std::size_t at = line.find(" |", start); at != std::string::npos;
       at = line.find(" |", start)) {
    cells.push_back(line.substr(start, at - start));
    start = at + 3;
  }
  return cells;
}

// The rows of the reference's tables whose first column is headed `column`, each the texts of its
// cells.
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
    rows.push_back(tableCells(line));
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

// One table of option keys (headed "| key |", or "| options of | key |" for several operations):
// the features of its "## " section, the paragraph above it, the operations (or
// sub-operations) it is for and their keys, without quotes.
struct OptionTable {
  std::vector<std::string> features;
  std::string intro;
  std::string operation;
  std::set<std::string> keys;
};

// Every option table of the reference, one per operation: a table headed "| key |" is for the
// names written in code in its paragraph (quoted values left out); one headed "| options of |"
// names them in its first column.
inline std::vector<OptionTable> referenceOptionTables(const std::string& reference) {
  static const std::regex feature("\"([A-Za-z]+)\"");
  auto unquoted = [](const std::string& cell) {
    std::vector<std::string> out;
    for (const auto& name : codeNames(cell)) {
      const bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
      out.push_back(quoted ? name.substr(1, name.size() - 2) : name);
    }
    return out;
  };
  std::vector<OptionTable> out;
  std::vector<std::string> features;
  std::string paragraph;
  bool paragraphEnded = true;
  std::string intro;
  // The table being read: none, one for the paragraph's operations, or one naming them per row.
  enum class Table { None, Keys, PerRow, Other } table = Table::None;
  std::map<std::string, std::set<std::string>> keys;
  auto endTable = [&] {
    for (auto& [operation, set] : keys) out.push_back({features, intro, operation, std::move(set)});
    keys.clear();
    table = Table::None;
  };
  std::istringstream lines(reference);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("|")) {
      if (table != Table::None) endTable();
      if (line.starts_with("## ")) {
        features.clear();
        for (std::sregex_iterator it(line.begin(), line.end(), feature), end; it != end; ++it) {
          features.push_back((*it)[1]);
        }
      }
      // The last paragraph is kept across the blank line before a table.
      if (line.empty()) {
        paragraphEnded = true;
      } else {
        paragraph = paragraphEnded ? line : paragraph + " " + line;
        paragraphEnded = false;
      }
      continue;
    }
    // Text after a table starts a paragraph of its own.
    paragraphEnded = true;
    if (table == Table::None) {
      intro = paragraph;
      table = line.starts_with("| key |")          ? Table::Keys
              : line.starts_with("| options of |") ? Table::PerRow
                                                   : Table::Other;
      continue;
    }
    if (table == Table::Other || line.starts_with("|---")) continue;
    const std::vector<std::string> cells = tableCells(line);
    const std::size_t keyColumn = table == Table::Keys ? 0 : 1;
    if (cells.size() <= keyColumn) continue;
    std::vector<std::string> operations;
    if (table == Table::Keys) {
      for (const auto& name : codeNames(intro)) {
        if (!name.starts_with("\"")) operations.push_back(name);
      }
    } else {
      operations = codeNames(cells[0]);
    }
    // A table for no operation shows as one, for the tests to find.
    if (operations.empty()) operations.push_back("");
    for (const auto& operation : operations) {
      for (const auto& key : unquoted(cells[keyColumn])) keys[operation].insert(key);
    }
  }
  if (table != Table::None) endTable();
  return out;
}

}  // namespace omvi::testing
