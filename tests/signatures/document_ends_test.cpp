// Where documents end: a PDF at the %%EOF that closes its last
// cross-reference section, incremental updates included.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "carving_fixture.h"

namespace pellmoor::test {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

void Append(std::vector<uint8_t>& to, const std::string& text) {
  to.insert(to.end(), text.begin(), text.end());
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// The offset after "startxref" at the end of a PDF.
uint64_t StartXref(const std::vector<uint8_t>& pdf) {
  const std::string text(pdf.end() - std::min<size_t>(pdf.size(), 64), pdf.end());
  const size_t at = text.rfind("startxref");
  return std::stoull(text.substr(at + 9));
}

// An incremental update as writers append it: one new object (with a stream
// of streamBytes, so that the update may lie chunks after the first %%EOF),
// a cross-reference section for it, a trailer pointing back by /Prev.
std::vector<uint8_t> WithUpdate(std::vector<uint8_t> pdf, size_t streamBytes) {
  const uint64_t previous = StartXref(pdf);
  const uint64_t object = pdf.size();
  Append(pdf, "100 0 obj\n<< /Length " + std::to_string(streamBytes) + " >>\nstream\n");
  Append(pdf, std::string(streamBytes, 'q'));
  Append(pdf, "\nendstream\nendobj\n");
  const uint64_t xref = pdf.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(object));
  Append(pdf, "xref\n0 1\n0000000000 65535 f \n100 1\n" + std::string(entry));
  Append(pdf, "trailer\n<< /Size 101 /Root 20 0 R /Prev " + std::to_string(previous) +
                  " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  return pdf;
}

class DocumentEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCarvingState();
    const auto path = kSamples / "text1/a-text.pdf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "forensics-samples-files is not installed";
    pdf_ = ReadFileBytes(path);
  }
  // Carves the file planted at sector 3 among random bytes (its last sector's
  // tail random too), followed at once by `next` when given.
  static CarvedFile CarveAmongRandom(const std::vector<uint8_t>& file,
                                     const std::vector<uint8_t>& next = {}) {
    ImageBuilder builder;
    builder.Plant(RandomBytes(3 * kSector, 1), 0);
    const uint64_t after = 3 + SectorsFor(file.size());
    builder.Plant(RandomBytes(SectorsFor(file.size()) * kSector + 300 * kSector, 2), 3);
    builder.Plant(file, 3);
    if (!next.empty()) builder.Plant(next, after);
    OpenImage image(builder);
    EXPECT_EQ(image.status(), 0);
    CarvedFile out;
    EXPECT_EQ(image.Carve(3, &out), 0);
    return out;
  }
  std::vector<uint8_t> pdf_;
};

TEST_F(DocumentEnds, PdfEndsAtTheEofOfItsLastCrossReferenceSection) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"as written", pdf_},
      {"updated in the same chunk", WithUpdate(pdf_, 100)},
      {"updated two chunks later", WithUpdate(pdf_, 150000)},
      {"updated twice", WithUpdate(WithUpdate(pdf_, 70000), 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CarvedFile alone = CarveAmongRandom(c.file);
    EXPECT_EQ(alone.code, kTypePdf);
    EXPECT_EQ(alone.size, c.file.size());
    EXPECT_FALSE(alone.damaged);
    // Directly followed by another PDF, whose own sections are not this one's.
    EXPECT_EQ(CarveAmongRandom(c.file, WithUpdate(pdf_, 90000)).size, c.file.size());
  }
}

TEST_F(DocumentEnds, PdfWhoseStartXrefPointsNowhereKeepsTheOldEndAndIsMarkedDamaged) {
  std::vector<uint8_t> broken = pdf_;
  const std::string offset = std::to_string(StartXref(pdf_));
  const std::string wrong(offset.size(), '9');
  const size_t at = std::string(broken.begin(), broken.end()).rfind(offset);
  std::copy(wrong.begin(), wrong.end(), broken.begin() + static_cast<std::ptrdiff_t>(at));
  const CarvedFile out = CarveAmongRandom(broken);
  EXPECT_EQ(out.size, broken.size());
  EXPECT_TRUE(out.damaged);
}

}  // namespace
}  // namespace pellmoor::test
