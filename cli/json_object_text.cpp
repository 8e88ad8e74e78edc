/*
 * Builds one JSON object at a time in reusable buffers. Each typed setter appends its value's JSON
 * text to values_, and Add records the name with that text's offset and length in fields_, noting
 * whether names came in strictly rising order. AppendTo sorts the fields only when they did not,
 * writes each name through AppendJsonString, then empties both buffers for the next object.
 */
#include "cli/json_object_text.h"

#include <algorithm>
#include <charconv>

namespace pellmoor::cli {

namespace {

// Bytes of the valid UTF-8 character at text[at], 0 when there is none.
std::size_t Utf8CharBytes(std::string_view text, std::size_t at) {
  // Callers pass an `at` inside text whose byte is 0x80 or above; the size check below covers only
  // the continuation bytes.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t bytes;
  uint32_t lowest;
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 would
  // exceed U+10FFFF, so they fall to the reject branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    bytes = 2, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    bytes = 3, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    bytes = 4, lowest = 0x10000;
  } else {
    return 0;
  }
  if (at + bytes > text.size()) return 0;
  // 0x7F >> bytes keeps the lead's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4. For "é"
  // (C3 A9), cp starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
  uint32_t cp = lead & (0x7F >> bytes);
  for (std::size_t i = 1; i < bytes; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 gives 0, under 0x800), values past U+10FFFF, and UTF-16
  // surrogates (ED A0 80 gives 0xD800).
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return bytes;
}

void AppendUnsigned(uint64_t value, std::string* out) {
  // The largest uint64_t has 20 digits, so 24 chars always fit.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out->append(digits, end);
}

}  // namespace

void AppendJsonString(std::string_view text, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->push_back('"');
  // Runs of bytes needing no escape are not copied byte by byte; a run is flushed only when an
  // escape or the end is reached.
  std::size_t plain = 0;  // start of the bytes copied as they are
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++at;
      continue;
    }
    if (c >= 0x80) {
      if (const std::size_t bytes = Utf8CharBytes(text, at)) {
        at += bytes;
        continue;
      }
    }
    // Flush the pending plain run before writing the escape for text[at].
    out->append(text.substr(plain, at - plain));
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\b': out->append("\\b"); break;
      case '\f': out->append("\\f"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        if (c < 0x20) {
          const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
          out->append(escaped, sizeof escaped);
        } else {
          // Only one byte is consumed, so a truncated sequence such as E2 82 before ASCII gives
          // two U+FFFD, one per byte.
          out->append("\xEF\xBF\xBD");  // U+FFFD for a byte of no character
        }
    }
    // The next plain run starts after the byte just escaped.
    plain = ++at;
  }
  out->append(text.substr(plain));
  out->push_back('"');
}

void JsonObjectText::Add(std::string_view name, std::size_t valueAt) {
  // A name equal to the previous one also clears inOrder_, so duplicates are kept and go through
  // the sort.
  if (!fields_.empty() && !(fields_.back().name < name)) inOrder_ = false;
  // The value's length is whatever its setter just appended after valueAt.
  fields_.push_back({name, valueAt, values_.size() - valueAt});
}

void JsonObjectText::String(std::string_view name, std::string_view value) {
  const std::size_t at = values_.size();
  AppendJsonString(value, &values_);
  Add(name, at);
}

void JsonObjectText::Unsigned(std::string_view name, uint64_t value) {
  const std::size_t at = values_.size();
  AppendUnsigned(value, &values_);
  Add(name, at);
}

void JsonObjectText::Signed(std::string_view name, int64_t value) {
  const std::size_t at = values_.size();
  if (value < 0) values_.push_back('-');
  // Negating in unsigned arithmetic gives the magnitude even for INT64_MIN, which has no positive
  // int64_t.
  AppendUnsigned(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value), &values_);
  Add(name, at);
}

void JsonObjectText::Bool(std::string_view name, bool value) {
  const std::size_t at = values_.size();
  values_.append(value ? "true" : "false");
  Add(name, at);
}

void JsonObjectText::Null(std::string_view name) {
  const std::size_t at = values_.size();
  values_.append("null");
  Add(name, at);
}

void JsonObjectText::AppendTo(std::string* out) {
  if (!inOrder_) {
    // A stable sort keeps fields with equal names in the order they were added.
    std::stable_sort(fields_.begin(), fields_.end(),
                     [](const Field& a, const Field& b) { return a.name < b.name; });
  }
  out->push_back('{');
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i) out->push_back(',');
    AppendJsonString(fields_[i].name, out);
    out->push_back(':');
    // Values are kept as offsets rather than views because values_ may have reallocated while
    // later fields were appended.
    out->append(values_, fields_[i].valueAt, fields_[i].valueBytes);
  }
  out->push_back('}');
  // Clearing keeps the buffers' capacity for the next entry's object.
  fields_.clear();
  values_.clear();
  inOrder_ = true;
}

}  // namespace pellmoor::cli
