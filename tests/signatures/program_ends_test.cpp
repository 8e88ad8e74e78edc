// Where Windows programs end: after the farthest section's raw data, or the
// certificate table after it. No PE compiler is installed here, so the
// programs are laid out in the test as a linker writes them: DOS header, PE
// signature, COFF header, optional header with its data directories,
// section table, sections at file-aligned offsets.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "carving_fixture.h"

namespace pellmoor::test {
namespace {

// The raw-data offset and size written at bytes 20 and 16 of a 40-byte section header.
struct Section {
  uint32_t rawPointer;
  uint32_t rawBytes;
};

// characteristics is the COFF flags field; 0x0022 marks an executable image that is large-address
// aware. headerBytes is SizeOfHeaders. lfanew is the file offset of the "PE" signature.
struct ProgramLayout {
  bool plus = true;  // PE32+ (64-bit) or PE32
  uint16_t characteristics = 0x0022;
  uint32_t headerBytes = 0x400;
  std::vector<Section> sections;
  uint32_t certificateOffset = 0;
  uint32_t certificateBytes = 0;
  uint32_t lfanew = 0x80;
};

// The program's bytes: random content everywhere the headers do not speak.
std::vector<uint8_t> Program(const ProgramLayout& layout, uint32_t seed) {
  // The length is the farthest of the headers, each section's end and the certificate end,
  // computed in 64 bits. For the first case below, sections ending at 0x1400 and 0x1A00 give
  // 0x1A00.
  uint64_t end = layout.headerBytes;
  for (const Section& s : layout.sections) end = std::max<uint64_t>(end, s.rawPointer + s.rawBytes);
  end = std::max<uint64_t>(end, uint64_t{layout.certificateOffset} + layout.certificateBytes);
  std::vector<uint8_t> p(end);
  std::mt19937 rng(seed);
  for (auto& b : p) b = static_cast<uint8_t>(rng());
  // Zeroing the headers leaves only the fields written below nonzero.
  std::fill(p.begin(), p.begin() + layout.headerBytes, 0);
  p[0] = 'M', p[1] = 'Z';
  PutLe32(p, 60, layout.lfanew);
  const uint32_t pe = layout.lfanew;
  p[pe] = 'P', p[pe + 1] = 'E';
  PutLe16(p, pe + 4, layout.plus ? 0x8664 : 0x014C);
  PutLe16(p, pe + 6, static_cast<uint16_t>(layout.sections.size()));
  // The optional header is 112 or 96 bytes plus 16 data directories of 8 bytes each.
  const uint16_t optionalBytes = layout.plus ? 240 : 224;
  PutLe16(p, pe + 20, optionalBytes);
  PutLe16(p, pe + 22, layout.characteristics);
  const uint32_t optional = pe + 24;
  PutLe16(p, optional, layout.plus ? 0x20B : 0x10B);
  PutLe32(p, optional + 36, 0x200);  // file alignment
  PutLe32(p, optional + 60, layout.headerBytes);
  // This is where NumberOfRvaAndSizes sits. The directories follow it, and entry 4, the
  // certificate table, sits 32 bytes past them and holds a file offset.
  const uint32_t countAt = optional + (layout.plus ? 108 : 92);
  PutLe32(p, countAt, 16);
  PutLe32(p, countAt + 4 + 8 * 4, layout.certificateOffset);
  PutLe32(p, countAt + 4 + 8 * 4 + 4, layout.certificateBytes);
  // The section table follows the optional header directly.
  const uint32_t table = optional + optionalBytes;
  for (size_t i = 0; i < layout.sections.size(); ++i) {
    const uint32_t at = table + 40 * static_cast<uint32_t>(i);
    std::copy_n(".sect", 5, p.begin() + at);
    PutLe32(p, at + 16, layout.sections[i].rawBytes);
    PutLe32(p, at + 20, layout.sections[i].rawPointer);
  }
  return p;
}

// Random bytes surround the program, which is planted at sector 3, so its end can come only from
// its headers. A failing image status or carve is recorded, but the carved record is still
// returned.
CarvedFile CarveAmongRandom(const std::vector<uint8_t>& file) {
  std::mt19937 rng(11);
  std::vector<uint8_t> noise((3 + SectorsFor(file.size()) + 300) * kSector);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  ImageBuilder builder;
  builder.Plant(noise, 0);
  builder.Plant(file, 3);
  OpenImage image(builder);
  EXPECT_EQ(image.status(), 0);
  CarvedFile out;
  EXPECT_EQ(image.Carve(3, &out), 0);
  return out;
}

// The expected name is the start sector followed by the type of program. The PE32 library's
// largest end is 0x8600, and the signed driver's certificates end at 0x2400 + 0x1238 = 0x3638. In
// the last case the table runs from 0x2C8 to 0x5E8, beyond the first sector.
TEST(ProgramEnds, ProgramEndsAfterItsFarthestSectionOrItsCertificates) {
  ResetCarvingState();
  struct Case {
    const char* what;
    ProgramLayout layout;
    const char* name;
  };
  const Case cases[] = {
      {"PE32+ program", {true, 0x0022, 0x400, {{0x400, 0x1000}, {0x1400, 0x600}}}, "3.exe"},
      {"PE32 library, sections out of order",
       {false, 0x2102, 0x400, {{0x8400, 0x200}, {0x400, 0x8000}, {0, 0}}},
       "3.dll"},
      {"signed driver: certificates after the sections",
       {true, 0x1022, 0x400, {{0x400, 0x2000}}, 0x2400, 0x1238},
       "3.sys"},
      {"table past the first sector",
       {true, 0x0022, 0x1000, std::vector<Section>(20, Section{0x1000, 0x200}), 0, 0, 0x1C0},
       "3.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> program = Program(c.layout, 3);
    const CarvedFile out = CarveAmongRandom(program);
    EXPECT_STREQ(out.name, c.name);
    EXPECT_EQ(out.size, program.size());
    EXPECT_FALSE(out.damaged);
  }
}

TEST(ProgramEnds, ProgramWhoseHeadersDescribeNoFileIsMarkedDamaged) {
  ResetCarvingState();
  ProgramLayout noSections{true, 0x0022, 0x400, {}};
  ProgramLayout badMagic{true, 0x0022, 0x400, {{0x400, 0x200}}};
  std::vector<uint8_t> wrongMagic = Program(badMagic, 4);
  // The optional-header magic sits at lfanew 0x80 plus 24; 0x107 is neither 0x10B nor 0x20B.
  PutLe16(wrongMagic, 0x80 + 24, 0x107);
  for (const std::vector<uint8_t>& program : {Program(noSections, 4), wrongMagic}) {
    const CarvedFile out = CarveAmongRandom(program);
    EXPECT_STREQ(out.name, "3.exe");
    EXPECT_TRUE(out.damaged);
  }
}

// Programs made by a real compiler, when the MinGW cross compiler is
// installed: stripped, unstripped (a COFF symbol and string table after the
// sections) and a library.
TEST(ProgramEnds, ProgramsMadeByTheCrossCompilerAreCarvedExact) {
  ResetCarvingState();
  if (!HaveTool("x86_64-w64-mingw32-gcc")) GTEST_SKIP() << "gcc-mingw-w64-x86-64 is not installed";
  TempDir dir;
  const std::string d = dir.path().string();
  // --no-insert-timestamp keeps the header timestamp fixed, and -s strips the symbols.
  ASSERT_EQ(RunCommand("cd '" + d +
                       "' && printf 'int main(void) { return 0; }\\n' > m.c && "
                       "x86_64-w64-mingw32-gcc -O1 -Wl,--no-insert-timestamp -o m.exe m.c && "
                       "x86_64-w64-mingw32-gcc -O1 -s -Wl,--no-insert-timestamp -o s.exe m.c && "
                       "x86_64-w64-mingw32-gcc -O1 -shared -Wl,--no-insert-timestamp -o m.dll m.c"),
            0);
  for (const char* name : {"m.exe", "s.exe", "m.dll"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> program = ReadFileBytes(dir.path() / name);
    const CarvedFile out = CarveAmongRandom(program);
    EXPECT_EQ(out.size, program.size());
    EXPECT_FALSE(out.damaged);
    // The extension comes from the compiled file's own name.
    EXPECT_EQ(std::string(out.name),
              std::string("3") + std::filesystem::path(name).extension().string());
  }
}

}  // namespace
}  // namespace pellmoor::test
