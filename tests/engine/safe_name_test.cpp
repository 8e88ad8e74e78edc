/*
 * Checks that MakeSafeFileName turns any byte string into one file-name component. Separators and
 * control bytes become '_', "." and ".." and the empty name become "_", and an invalid byte is
 * replaced by a three-byte sequence. Long names are cut at a character boundary.
 */
#include <gtest/gtest.h>

#include "engine/safe_name.h"

namespace pellmoor {
namespace {

TEST(SafeName, HostileNamesStayOneComponentInsideTheFolder) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"Grüße 日本.txt", "Grüße 日本.txt"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"a\\b", "a_b"},
      {".", "_"},
      {"..", "_"},
      {"", "_"},
      {std::string("nul\0here", 8), "nul_here"},
      {"tab\there\x7f", "tab_here_"},
      {"bad\xFFutf8", "bad\xEF\xBF\xBDutf8"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeSafeFileName(c.in), c.out) << c.in;
}

TEST(SafeName, LongNamesAreCutAtACharacterAndKeepTheirExtension) {
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "日";  // 300 bytes
  const std::string safe = MakeSafeFileName(longName + ".jpeg");
  EXPECT_LE(safe.size(), 255u);
  EXPECT_EQ(safe.substr(safe.size() - 5), ".jpeg");
  // Each 日 takes three bytes, so a cut between characters leaves a byte count that is a multiple
  // of 3.
  EXPECT_EQ((safe.size() - 5) % 3, 0u);  // whole characters only
}

}  // namespace
}  // namespace pellmoor
