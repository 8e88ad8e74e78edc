/*
 * Turns a fixed-width archive listing into one line per entry: "name (size)" for a file, "name/"
 * for a folder. The first line must begin with kListingRule, and its dash runs give the column
 * positions. Rows run until the next rule line, and the totals after it are dropped. Text whose
 * first line is not a rule, or whose rule gives fewer than five columns, is returned unchanged.
 */
#include "preview/archive_listing.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "engine/text_format.h"
#include "platform/codepage.h"
#include "preview/helper_commands.h"

namespace pellmoor {

namespace {

struct Column {
  std::size_t start = 0;
  // Columns are half-open ranges [start, end).
  std::size_t end = 0;  // one past the column's last character
};

// The rule line's dash runs give the columns' places.
std::vector<Column> ColumnsOf(std::string_view rule) {
  // Example: the rule "---- --" gives columns {0,4} and {5,7}.
  std::vector<Column> columns;
  for (std::size_t i = 0; i < rule.size();) {
    if (rule[i] != '-') {
      ++i;
      continue;
    }
    Column column{i, i};
    while (i < rule.size() && rule[i] == '-') ++i;
    column.end = i;
    columns.push_back(column);
  }
  return columns;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string_view Field(std::string_view line, std::size_t start, std::size_t end) {
  // A short row that stops before the column gives an empty field.
  if (start >= line.size()) return {};
  // An end of npos takes the rest of the line, so a name may hold spaces and run past its dashes.
  return Trimmed(line.substr(start, end == std::string_view::npos ? end : end - start));
}

std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // A last line without '\n' is still kept, and text ending in '\n' adds no empty line.
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string ReadableArchiveListing(std::string_view table) {
  const std::vector<std::string_view> lines = LinesOf(table);
  // rfind with position 0 only tests whether the line starts with kListingRule.
  if (lines.empty() || lines.front().rfind(kListingRule, 0) != 0) return std::string(table);
  const std::vector<Column> columns = ColumnsOf(lines.front());
  // Date, attributes, size, packed size and name.
  constexpr std::size_t kAttributes = 1, kSize = 2, kName = 4;
  // The name column is index 4, so at least five dash runs are needed.
  if (columns.size() <= kName) return std::string(table);

  std::string readable;
  // The closing rule's totals are the lister's English: the lines say it all.
  for (std::size_t row = 1; row < lines.size() && lines[row].rfind(kListingRule, 0) != 0; ++row) {
    const std::string_view line = lines[row];
    const std::string_view name = Field(line, columns[kName].start, std::string_view::npos);
    if (name.empty()) continue;
    // An attribute field that starts with 'D' marks a folder, written with a trailing "/" and no
    // size.
    const bool folder = Field(line, columns[kAttributes].start, columns[kAttributes].end).starts_with('D');
    readable += name;
    if (folder) {
      readable += "/\n";
      continue;
    }
    const std::string_view size = Field(line, columns[kSize].start, columns[kSize].end);
    std::int64_t bytes = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), bytes);
    // The size is used only when the whole field is a non-negative number: "1234" is formatted,
    // and an empty or text field leaves the line without a size.
    const bool number = !size.empty() && error == std::errc() && end == size.data() + size.size() && bytes >= 0;
    if (number) readable += "  (" + Utf16ToUtf8(FormatSize(bytes)) + ")";
    readable += '\n';
  }
  return readable;
}

}  // namespace pellmoor
