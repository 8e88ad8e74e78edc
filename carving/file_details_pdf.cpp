// PDF: the trailer's /Info names the document information dictionary; when
// that object is written out plainly (not packed in an object stream), its
// /Title and /ModDate strings are read. Later updates append a newer
// trailer and object, so the last of each counts.

#include <cctype>
#include <cstring>
#include <string_view>

#include "carving/file_details_parsers.h"
#include "carving/file_details_text.h"

namespace pellmoor {

namespace {

constexpr std::size_t kMaxDictionaryBytes = 8192;
constexpr std::size_t kMaxStringBytes = 1024;

std::string_view AsText(ByteSpan bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads "N G R" from the start of the text.
bool ReadReference(std::string_view text, std::string* object) {
  std::size_t at = 0;
  auto skipBlanks = [&] { while (at < text.size() && IsBlank(text[at])) ++at; };
  auto number = [&] {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at]) && at - start < 10) ++at;
    return std::string(text.substr(start, at - start));
  };
  skipBlanks();
  const std::string n = number();
  skipBlanks();
  const std::string g = number();
  skipBlanks();
  if (n.empty() || g.empty() || at >= text.size() || text[at] != 'R') return false;
  *object = n + " " + g + " obj";
  return true;
}

// The last occurrence of the object's header that starts a token.
std::string_view ObjectBody(std::string_view text, const std::string& header) {
  std::size_t at = text.size();
  while (at > 0 && (at = text.rfind(header, at - 1)) != std::string_view::npos) {
    if (at == 0 || !IsDigit(text[at - 1])) {
      std::string_view body = text.substr(at + header.size(), kMaxDictionaryBytes);
      return body.substr(0, body.find("endobj"));
    }
  }
  return {};
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A literal "(…)" or hex "<…>" string's bytes.
std::string StringBytes(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  std::string out;
  if (at < text.size() && text[at] == '<') {
    int high = -1;
    for (++at; at < text.size() && text[at] != '>' && out.size() < kMaxStringBytes; ++at) {
      const int value = HexValue(text[at]);
      if (value < 0) continue;
      if (high < 0) {
        high = value;
      } else {
        out += static_cast<char>(high * 16 + value);
        high = -1;
      }
    }
    return out;
  }
  if (at >= text.size() || text[at] != '(') return {};
  int depth = 1;
  for (++at; at < text.size() && out.size() < kMaxStringBytes; ++at) {
    char c = text[at];
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) break;
    if (c == '\\' && at + 1 < text.size()) {
      c = text[++at];
      switch (c) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case '\r': case '\n': continue;  // a line continued
        default:
          if (c >= '0' && c <= '7') {
            int value = c - '0';
            for (int k = 0; k < 2 && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '7'; ++k)
              value = value * 8 + (text[++at] - '0');
            c = static_cast<char>(value);
          }
      }
    }
    out += c;
  }
  return out;
}

// PDF text strings: UTF-16BE after its byte-order mark, UTF-8 after its
// mark, else PDFDocEncoding (read as Latin-1, which it matches for letters).
std::string TextString(const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() >= 2 && data[0] == 0xFE && data[1] == 0xFF)
    return TrimmedText(Utf16BytesToUtf8(ByteSpan(data + 2, bytes.size() - 2), true));
  if (bytes.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return TrimmedText(bytes.substr(3));
  return TrimmedText(Latin1ToUtf8(ByteSpan(data, bytes.size())));
}

// The string value of a key of the dictionary ("/Title"), not of a longer key.
std::string KeyString(std::string_view dictionary, std::string_view key) {
  std::size_t at = 0;
  while ((at = dictionary.find(key, at)) != std::string_view::npos) {
    at += key.size();
    if (at < dictionary.size() && std::isalnum(static_cast<unsigned char>(dictionary[at]))) continue;
    return TextString(StringBytes(dictionary.substr(at)));
  }
  return {};
}

}  // namespace

bool ReadPdfDetails(ByteSpan head, ByteSpan tail, FileDetails* details) {
  if (head.size() < 5 || std::memcmp(head.data(), "%PDF-", 5) != 0) return false;
  std::string object;
  for (std::string_view text : {AsText(tail), AsText(head)}) {
    const std::size_t info = text.rfind("/Info");
    if (info != std::string_view::npos && ReadReference(text.substr(info + 5, 32), &object)) break;
  }
  if (object.empty()) return false;
  std::string_view dictionary = ObjectBody(AsText(tail), object);
  if (dictionary.empty()) dictionary = ObjectBody(AsText(head), object);
  const std::string title = KeyString(dictionary, "/Title");
  const std::string modified = NormalDateText(KeyString(dictionary, "/ModDate"));
  if (!title.empty()) details->title = title;
  if (!modified.empty()) details->modified = modified;
  return !title.empty() || !modified.empty();
}

}  // namespace pellmoor
