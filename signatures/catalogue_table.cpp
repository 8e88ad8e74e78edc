// The rows of the catalogue, in the order their detectors are tried. A
// sector that begins D0 CF 11 E0 is taken by the "fla" row before the
// document rows; those rows serve the content check of known extensions.

#include <array>

#include "signatures/catalogue_internal.h"

namespace pellmoor {

using namespace catalogue;

// Row order decides the identification: each detector is tried at the position of the first row
// that uses it, so a sector that several detectors accept goes to the earliest one. The closing
// row with a null extension ends walks such as FirstRowWithCode, and kSignatureRowCount counts the
// rows before it.
const SignatureEntry SignatureCatalogue[kSignatureRowCount + 1] = {
    {"mpeg", kTypeMpeg, DetectMpeg, SizeMpeg},
    {"mpg", kTypeMpeg, DetectMpeg, SizeMpeg},
    {"vob", kTypeMpeg, DetectMpeg, SizeMpeg},
    {"mp4", kTypeMp4, DetectMp4, SizeMp4},
    {"rmvb", kTypeRm, DetectRealMedia, SizeRealMedia},
    {"rm", kTypeRm, DetectRealMedia, SizeRealMedia},
    {"wmv", kTypeWmv, DetectAsf, SizeAsf},
    {"asf", kTypeWmv, DetectAsf, SizeAsf},
    {"wma", kTypeWmv, DetectAsf, SizeAsf},
    {"swf", kTypeSwf, DetectSwf, SizeSwf},
    {"avi", kTypeAvi, DetectAvi, SizeRiff},
    {"flv", kTypeFlv, DetectFlv, SizeScan6GiB},
    {"3gp", kType3gp, Detect3gp, SizeScan6GiB},
    {"mkv", kTypeMkv, DetectMkv, SizeScan64GiB},
    {"ts", kTypeTs, DetectTransportStream, SizeTransportStream},
    {"mts", kTypeMts, DetectM2ts, SizeScan6GiB},
    {"mxf", kTypeMxf, DetectMxf, SizeScan6GiB},
    {"mp3", kTypeMp3, DetectMp3, SizeMp3},
    {"mid", kTypeMid, DetectMidi, SizeMidi},
    {"ape", kTypeApe, DetectApe, SizeApe},
    {"wav", kTypeWav, DetectWav, SizeRiff},
    {"mov", kTypeMov, DetectMov, SizeScan6GiB},
    {"mp2", kTypeMp2, DetectMp2, SizeScan256MiB},
    {"mmf", kTypeMmf, DetectMmf, SizeScan256MiB},
    {"fla", kTypeFla, DetectFla, SizeScan256MiB},
    {"gif", kTypeGif, DetectGif, SizeGif},
    {"bmp", kTypeBmp, DetectBmp, SizeBmp},
    {"dib", kTypeBmp, DetectBmp, SizeBmp},
    {"jpg", kTypeJpg, DetectJpeg, SizeJpeg},
    {"jpeg", kTypeJpg, DetectJpeg, SizeJpeg},
    {"jpe", kTypeJpg, DetectJpeg, SizeJpeg},
    {"jfif", kTypeJpg, DetectJpeg, SizeJpeg},
    {"png", kTypePng, DetectPng, SizePng},
    {"psd", kTypePsd, DetectPsd, SizeScan128MiB},
    {"tif", kTypeTif, DetectTiff, SizeScan128MiB},
    {"tiff", kTypeTif, DetectTiff, SizeScan128MiB},
    {"ico", kTypeIco, DetectIcon, SizeIcon},
    {"doc", kTypeDoc, DetectCompoundFile, SizeCompoundFile},
    {"dot", kTypeDoc, DetectCompoundFile, SizeCompoundFile},
    {"wps", kTypeDoc, DetectCompoundFile, SizeCompoundFile},
    {"wpt", kTypeDoc, DetectCompoundFile, SizeCompoundFile},
    {"xls", kTypeXls, DetectCompoundFile, SizeCompoundFile},
    {"xlt", kTypeXls, DetectCompoundFile, SizeCompoundFile},
    {"xla", kTypeXls, DetectCompoundFile, SizeCompoundFile},
    {"et", kTypeXls, DetectCompoundFile, SizeCompoundFile},
    {"ett", kTypeXls, DetectCompoundFile, SizeCompoundFile},
    {"ppt", kTypePpt, DetectCompoundFile, SizeCompoundFile},
    {"pot", kTypePpt, DetectCompoundFile, SizeCompoundFile},
    {"pps", kTypePpt, DetectCompoundFile, SizeCompoundFile},
    {"dps", kTypePpt, DetectCompoundFile, SizeCompoundFile},
    {"dpt", kTypePpt, DetectCompoundFile, SizeCompoundFile},
    {"ole", kTypeOle, DetectCompoundFile, SizeCompoundFile},
    {"docx", kTypeDocx, DetectZipPackage, SizeZipPackage},
    {"docm", kTypeDocx, DetectZipPackage, SizeZipPackage},
    {"dotm", kTypeDocx, DetectZipPackage, SizeZipPackage},
    {"dotx", kTypeDocx, DetectZipPackage, SizeZipPackage},
    {"xlsx", kTypeXlsx, DetectZipPackage, SizeZipPackage},
    {"xlsb", kTypeXlsx, DetectZipPackage, SizeZipPackage},
    {"xlsm", kTypeXlsx, DetectZipPackage, SizeZipPackage},
    {"xlsx", kTypeXlsx, DetectZipPackage, SizeZipPackage},
    {"xlam", kTypeXlsx, DetectZipPackage, SizeZipPackage},
    {"xltx", kTypeXlsx, DetectZipPackage, SizeZipPackage},
    {"xltm", kTypeXlsx, DetectZipPackage, SizeZipPackage},
    {"pptx", kTypePptx, DetectZipPackage, SizeZipPackage},
    {"pptm", kTypePptx, DetectZipPackage, SizeZipPackage},
    {"potx", kTypePptx, DetectZipPackage, SizeZipPackage},
    {"potm", kTypePptx, DetectZipPackage, SizeZipPackage},
    {"ppsx", kTypePptx, DetectZipPackage, SizeZipPackage},
    {"ppsm", kTypePptx, DetectZipPackage, SizeZipPackage},
    {"mso07", kTypeMso07, DetectZipPackage, SizeZipPackage},
    {"pdf", kTypePdf, DetectPdf, SizePdf},
    {"gz", kTypeGz, DetectGzip, SizeScan6GiB},
    {"gzip", kTypeGz, DetectGzip, SizeScan6GiB},
    {"7z", kType7z, Detect7z, Size7z},
    {"zip", kTypeZip, DetectZip, SizeZip},
    {"rar", kTypeRar, DetectRar, SizeRar},
    {"cab", kTypeCab, DetectCabinet, SizeCabinet},
    {"exe", kTypeExe, DetectExecutable, nullptr},
    {"dll", kTypeDll, DetectExecutable, nullptr},
    {"sys", kTypeSys, DetectExecutable, nullptr},
    {"gho", kTypeGho, DetectGhost, nullptr},
    {"db", kTypeDb, DetectSqlite, SizeScan4GiB},
    {"dbx", kTypeDbx, DetectDbx, SizeScan2GiB},
    {"pst", kTypePst, DetectPst, SizeScan2GiB},
    {"fla", kTypeFla, DetectFla, SizeScan256MiB},
    {"ttf", kTypeTtf, DetectFont, SizeFont},
    {"ico", kTypeIco, DetectIcon, SizeIcon},
    {nullptr, kNoFileType, nullptr, nullptr},
};

// Walks the rows in table order until the null-extension row and answers the first row whose code
// matches, so a code shared by several rows resolves to the first of them: kTypeXls gives the
// "xls" row and kTypeMpeg the "mpeg" row. A code that no row carries gives null, and so does
// kNoFileType, because the walk stops before reaching the closing row.
const SignatureEntry* FirstRowWithCode(int code) {
  for (const SignatureEntry* row = SignatureCatalogue; row->extension; ++row)
    if (row->code == code) return row;
  return nullptr;
}

namespace catalogue {

namespace {

// Rows whose detector did not appear in an earlier row. Within one walk a
// detector answers the same for the same sector, so a later row sharing an
// earlier row's detector cannot match first: skipping it changes nothing but
// the time spent on every sector.
struct DetectorOrder {
  // Row indices are kept as bytes, so the table must stay under 256 rows for them to fit.
  std::array<uint8_t, kSignatureRowCount> rows{};
  // How many leading entries of rows are filled.
  int count = 0;
};

// Compares detector pointers against every earlier row, in a quadratic pass that runs once. Rows 0
// to 2 all use DetectMpeg, so only row 0 enters the order, and the rows from "doc" to "ole"
// collapse to the "doc" row.
DetectorOrder MakeDetectorOrder() {
  DetectorOrder order;
  for (int i = 0; i < kSignatureRowCount; ++i) {
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j)
      seen = SignatureCatalogue[j].detector == SignatureCatalogue[i].detector;
    // Indices go in ascending, so the walk keeps the catalogue's order.
    if (!seen) order.rows[order.count++] = static_cast<uint8_t>(i);
  }
  return order;
}

}  // namespace

int RunDetectors(const uint8_t* sector, uint32_t length, bool ignoreMpeg, int* rowIndex) {
  // Built on the first call and kept for the life of the process.
  static const DetectorOrder order = MakeDetectorOrder();
  // The leading-bytes filter turns away sectors before any detector runs; rowIndex is left
  // untouched in that case.
  if (!MayStartKnownFile(sector, length)) return kNoFileType;
  for (int k = 0; k < order.count; ++k) {
    const int row = order.rows[k];
    // The detector's code is returned, not the row's. A compound file judged to be an Excel book
    // returns kTypeXls while rowIndex points at the "doc" row, the first row that uses
    // DetectCompoundFile.
    const int code = SignatureCatalogue[row].detector(sector, length);
    // With ignoreMpeg set, an MPEG answer is passed over and the walk goes on to later detectors,
    // so a sector that also fits another format can still match that format.
    if (code == kNoFileType || (ignoreMpeg && code == kTypeMpeg)) continue;
    if (rowIndex) *rowIndex = row;
    return code;
  }
  // Also reached when every detector declines; rowIndex keeps whatever the caller put there.
  return kNoFileType;
}

}  // namespace catalogue

}  // namespace pellmoor
