// Text of Office Open XML packages: the runs of a document's paragraphs, the
// cells of each worksheet, the text frames of each slide.

#include <string>
#include <vector>

#include "platform/os_error.h"
#include "preview/office_text_internal.h"
#include "preview/preview_limits.h"
#include "preview/xml_walker.h"

namespace pellmoor {

namespace {

// Paragraph text of documents and slides: runs ("t"), tabs, breaks, and a
// line per paragraph ("p").
class ParagraphText : public XmlHandler {
 public:
  explicit ParagraphText(TextSink& sink) : sink_(sink) {}
  void Open(std::string_view name, const XmlElement&) override {
    if (name == "t") ++inText_;
    else if (name == "tab") sink_.Append('\t');
    else if (name == "br" || name == "cr") sink_.Append('\n');
  }
  void Close(std::string_view name) override {
    if (name == "t" && inText_ > 0) --inText_;
    else if (name == "p") sink_.Append('\n');
  }
  void Text(std::string_view text) override {
    if (inText_ > 0) sink_.Append(text);
  }
  bool Done() const override { return sink_.Full(); }

 private:
  TextSink& sink_;
  int inText_ = 0;
};

// Reads one part and walks it.
int WalkPart(ZipPackage& package, const std::string& name, XmlHandler& handler) {
  std::string xml;
  if (int status = package.Read(name, &xml)) return status;
  return WalkXml(xml, handler);
}

// The shared strings of a workbook: each "si" is the text of its "t" runs.
class SharedStrings : public XmlHandler {
 public:
  void Open(std::string_view name, const XmlElement&) override {
    if (name == "si" && strings_.size() < kMaxSharedStrings) {
      strings_.emplace_back();
      inItem_ = true;
    } else if (name == "t") {
      ++inText_;
    }
  }
  void Close(std::string_view name) override {
    if (name == "si") inItem_ = false;
    else if (name == "t" && inText_ > 0) --inText_;
  }
  void Text(std::string_view text) override {
    if (inItem_ && inText_ > 0) strings_.back().append(text);
  }
  std::vector<std::string>& strings() { return strings_; }

 private:
  std::vector<std::string> strings_;
  bool inItem_ = false;
  int inText_ = 0;
};

// The used cells of a worksheet, a line per row, cells apart by tabs. A cell
// of type "s" holds an index into the shared strings.
class SheetCells : public XmlHandler {
 public:
  SheetCells(TextSink& sink, const std::vector<std::string>& shared) : sink_(sink), shared_(shared) {}
  void Open(std::string_view name, const XmlElement& element) override {
    if (name == "c") {
      cellType_ = element.Attribute("t");
      value_.clear();
    } else if (name == "v" || name == "t") {
      ++inValue_;
    }
  }
  void Close(std::string_view name) override {
    if ((name == "v" || name == "t") && inValue_ > 0) {
      --inValue_;
    } else if (name == "c") {
      sink_.Append(CellText());
      sink_.Append('\t');
    } else if (name == "row") {
      sink_.TrimEnd('\t');
      sink_.Append('\n');
    }
  }
  void Text(std::string_view text) override {
    if (inValue_ > 0 && value_.size() < kMaxPreviewTextBytes) value_.append(text);
  }
  bool Done() const override { return sink_.Full(); }

 private:
  std::string CellText() const {
    if (cellType_ != "s") return value_;
    constexpr std::size_t kMaxIndexDigits = 9;
    if (value_.empty() || value_.size() > kMaxIndexDigits ||
        value_.find_first_not_of("0123456789") != std::string::npos)
      return {};
    const std::size_t index = std::stoul(value_);
    return index < shared_.size() ? shared_[index] : std::string();
  }

  TextSink& sink_;
  const std::vector<std::string>& shared_;
  std::string cellType_;
  std::string value_;
  int inValue_ = 0;
};

}  // namespace

int ReadWordprocessingText(ZipPackage& package, TextSink& sink) {
  ParagraphText handler(sink);
  return WalkPart(package, "word/document.xml", handler);
}

int ReadPresentationText(ZipPackage& package, TextSink& sink) {
  const std::vector<std::string> slides = NumberedParts(package, "ppt/slides/slide");
  if (slides.empty()) return kErrorInvalidParameter;
  int status = kErrorSuccess;
  for (const std::string& slide : slides) {
    ParagraphText handler(sink);
    status = WalkPart(package, slide, handler);
    if (status == kErrorFileTooLarge || sink.Full()) break;
    sink.Append('\n');  // a blank line between slides
  }
  return status;
}

int ReadSpreadsheetText(ZipPackage& package, TextSink& sink) {
  SharedStrings shared;
  const int sharedStatus = WalkPart(package, "xl/sharedStrings.xml", shared);
  if (sharedStatus == kErrorFileTooLarge) return sharedStatus;  // workbooks without strings are fine
  const std::vector<std::string> sheets = NumberedParts(package, "xl/worksheets/sheet");
  if (sheets.empty()) return kErrorInvalidParameter;
  int status = kErrorSuccess;
  for (const std::string& sheet : sheets) {
    SheetCells handler(sink, shared.strings());
    status = WalkPart(package, sheet, handler);
    if (status == kErrorFileTooLarge || sink.Full()) break;
    sink.Append('\n');
  }
  return status;
}

}  // namespace pellmoor
