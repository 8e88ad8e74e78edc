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
// a cross-reference section for it, a trailer pointing back by /Prev. Some
// writers mark the update with a comment line first (exiftool does).
std::vector<uint8_t> WithUpdate(std::vector<uint8_t> pdf, size_t streamBytes,
                                const std::string& comment = "") {
  const uint64_t previous = StartXref(pdf);
  if (!comment.empty()) Append(pdf, comment + "\n");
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
      {"update after a comment line", WithUpdate(pdf_, 100, "%BeginExifToolUpdate")},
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

namespace pellmoor::test {
namespace {

// Text files as tools write them: XML and JSON by Python's own writers,
// HTML, a vCard and an iCalendar file as text with CRLF lines (as the
// formats ask).
class TextEnds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const std::string script =
        "import json, xml.etree.ElementTree as et\n"
        "root = et.Element('catalogue')\n"
        "for i in range(400):\n"
        "    et.SubElement(root, 'book', id=str(i)).text = 'Les Mis\u00e9rables, tome %d' % i\n"
        "et.indent(root)\n"
        "et.ElementTree(root).write('made.xml', encoding='utf-8', xml_declaration=True)\n"
        "with open('made.xml', 'a') as f:\n"
        "    f.write('\\n')\n"
        "with open('made.json', 'w', encoding='utf-8') as f:\n"
        "    json.dump({'photos': [{'name': 'IMG_%04d.JPG' % i, '\u00e9': i} for i in "
        "range(900)]},\n"
        "              f, ensure_ascii=False, indent=1)\n"
        "    f.write('\\n')\n"
        "with open('made.html', 'w') as f:\n"
        "    f.write('<!DOCTYPE html>\\n<html><body>\\n')\n"
        "    f.write(''.join('<p>line %d</p>\\n' % i for i in range(3000)) + '</body></html>\\n')\n"
        "with open('made.vcf', 'w', newline='') as f:\n"
        "    for i in range(50):\n"
        "        f.write('BEGIN:VCARD\\r\\nVERSION:3.0\\r\\nFN:Person %d\\r\\n'\n"
        "                'TEL:+4930%06d\\r\\nEND:VCARD\\r\\n' % (i, i))\n"
        "with open('made.ics', 'w', newline='') as f:\n"
        "    f.write('BEGIN:VCALENDAR\\r\\nVERSION:2.0\\r\\n')\n"
        "    for i in range(40):\n"
        "        f.write('BEGIN:VEVENT\\r\\nSUMMARY:Meeting %d\\r\\nEND:VEVENT\\r\\n' % i)\n"
        "    f.write('END:VCALENDAR\\r\\n')\n";
    WriteFileBytes(dir_->path() / "make.py", Bytes(script));
    RunCommand("cd '" + dir_->path().string() + "' && python3 make.py");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ResetCarvingState(); }
  static std::vector<uint8_t> Made(const std::string& name) {
    return ReadFileBytes(dir_->path() / name);
  }
  static TempDir* dir_;
};
TempDir* TextEnds::dir_ = nullptr;

// Planted at sector 3: random bytes before it, and after it either random
// bytes (its last sector's tail too) or zeros up to the next file.
CarvedFile CarveText(const std::vector<uint8_t>& file, bool randomAfter) {
  ImageBuilder builder;
  builder.Plant(RandomBytes((3 + SectorsFor(file.size()) + 40) * kSector, 9), 0);
  builder.Plant(file, 3);
  const uint64_t after = 3 + SectorsFor(file.size());
  if (!randomAfter) {
    builder.Plant(std::vector<uint8_t>(kSector, 0), after - 1);
    builder.Plant(file, 3);
    builder.Plant({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, after);
  }
  OpenImage image(builder);
  EXPECT_EQ(image.status(), 0);
  CarvedFile out;
  EXPECT_EQ(image.Carve(3, &out), 0);
  return out;
}

TEST_F(TextEnds, TextWithAClearStartIsCarvedToItsLastLine) {
  struct Case {
    const char* made;
    int code;
    const char* name;
  };
  const Case cases[] = {{"made.xml", kTypeXml, "3.xml"},
                        {"made.json", kTypeJson, "3.json"},
                        {"made.html", kTypeHtml, "3.html"},
                        {"made.vcf", kTypeVcard, "3.vcf"},
                        {"made.ics", kTypeIcalendar, "3.ics"}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = Made(c.made);
    ASSERT_GT(file.size(), 0u) << c.made;
    for (const bool randomAfter : {true, false}) {
      SCOPED_TRACE(std::string(c.made) + (randomAfter ? " in random bytes" : " before a PNG"));
      const CarvedFile out = CarveText(file, randomAfter);
      EXPECT_EQ(out.code, c.code);
      EXPECT_STREQ(out.name, c.name);
      EXPECT_EQ(out.size, file.size());
    }
  }
}

TEST_F(TextEnds, ATextStartFollowedByBinaryIsNoFile) {
  for (const std::string start :
       {"<?xml version=\"1.0\"?>", "<html>", "{\"a\": 1}", "BEGIN:VCARD"}) {
    SCOPED_TRACE(start);
    std::vector<uint8_t> sector = RandomBytes(kSector, 3);
    std::copy(start.begin(), start.end(), sector.begin());
    ImageBuilder builder;
    builder.Plant(sector, 1);
    builder.ExtendTo(8);
    OpenImage image(builder);
    CarvedFile out;
    EXPECT_EQ(image.Carve(1, &out), 87);
  }
}

}  // namespace
}  // namespace pellmoor::test
