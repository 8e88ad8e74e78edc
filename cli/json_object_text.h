#pragma once
// One JSON object written field by field, as nlohmann::json's dump() writes
// an object: fields in the byte order of their names (whatever order they are
// added in), no spaces, strings escaped as it escapes them. Building a json
// value per listed entry cost more than the scan that found it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellmoor::cli {

class JsonObjectText {
 public:
  // Names are not escaped: they are the program's own, plain ASCII, and must
  // outlive AppendTo.
  void String(std::string_view name, std::string_view value);
  void Unsigned(std::string_view name, uint64_t value);
  void Signed(std::string_view name, int64_t value);
  void Bool(std::string_view name, bool value);
  void Null(std::string_view name);

  // Appends "{...}" to out and starts the next object empty.
  void AppendTo(std::string* out);

 private:
  struct Field {
    std::string_view name;
    std::size_t valueAt;
    std::size_t valueBytes;
  };
  void Add(std::string_view name, std::size_t valueAt);

  std::vector<Field> fields_;
  std::string values_;
  bool inOrder_ = true;
};

// A JSON string literal of UTF-8 text, quotes included, appended to out. A
// byte that is no part of valid UTF-8 becomes U+FFFD.
void AppendJsonString(std::string_view text, std::string* out);

}  // namespace pellmoor::cli
