// Text of OpenDocument packages (text, spreadsheet, presentation): the
// paragraphs and headings of content.xml; table cells apart by tabs, a line
// per table row and per drawing page.

#include <algorithm>
#include <cstdlib>

#include "preview/office_text_internal.h"
#include "preview/xml_walker.h"

namespace pellmoor {

namespace {

class OpenDocumentText : public XmlHandler {
 public:
  explicit OpenDocumentText(TextSink& sink) : sink_(sink) {}

  void Open(std::string_view name, const XmlElement& element) override {
    if (name == "p" || name == "h") {
      // Paragraphs of one cell share its line.
      if (inParagraph_ == 0 && inCell_ > 0 && paragraphsInCell_++ > 0) sink_.Append(' ');
      ++inParagraph_;
    } else if (name == "table-cell" || name == "covered-table-cell") {
      ++inCell_;
      paragraphsInCell_ = 0;
    } else if (inParagraph_ > 0 && name == "s") {
      constexpr int kMaxSpaces = 64;
      const std::string count = element.Attribute("text:c");
      const int n = count.empty() ? 1 : std::clamp(std::atoi(count.c_str()), 1, kMaxSpaces);
      sink_.Append(std::string(static_cast<std::size_t>(n), ' '));
    } else if (inParagraph_ > 0 && name == "tab") {
      sink_.Append('\t');
    } else if (inParagraph_ > 0 && name == "line-break") {
      sink_.Append('\n');
    }
  }

  void Close(std::string_view name) override {
    if ((name == "p" || name == "h") && inParagraph_ > 0) {
      if (--inParagraph_ == 0 && inCell_ == 0) sink_.Append('\n');
    } else if ((name == "table-cell" || name == "covered-table-cell") && inCell_ > 0) {
      --inCell_;
      sink_.Append('\t');
    } else if (name == "table-row") {
      sink_.TrimEnd('\t');
      sink_.Append('\n');
    } else if (name == "page") {
      sink_.Append('\n');  // a blank line between slides
    }
  }

  void Text(std::string_view text) override {
    if (inParagraph_ > 0) sink_.Append(text);
  }
  bool Done() const override { return sink_.Full(); }

 private:
  TextSink& sink_;
  int inParagraph_ = 0;
  int inCell_ = 0;
  int paragraphsInCell_ = 0;
};

}  // namespace

int ReadOpenDocumentText(ZipPackage& package, TextSink& sink) {
  std::string xml;
  if (int status = package.Read("content.xml", &xml)) return status;
  OpenDocumentText handler(sink);
  return WalkXml(xml, handler);
}

}  // namespace pellmoor
