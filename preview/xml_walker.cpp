/*
 * Walks an XML buffer with libxml2's streaming reader and passes element starts, element ends and
 * text to an XmlHandler by local name. ReaderElement reads attributes from the node the reader
 * currently stands on, so it holds only during Open. The walk stops when the handler is done, the
 * input ends or the parser fails.
 */
#include "preview/xml_walker.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <mutex>

#include "platform/os_error.h"

namespace pellmoor {

namespace {

// Installed as the reader's error handler, so that parse errors are dropped silently.
void IgnoreError(void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}

class ReaderElement : public XmlElement {
 public:
  explicit ReaderElement(xmlTextReaderPtr reader) : reader_(reader) {}
  std::string Attribute(const char* qualifiedName) const override {
    xmlChar* value = xmlTextReaderGetAttribute(reader_, BAD_CAST qualifiedName);
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
  }

 private:
  xmlTextReaderPtr reader_;
};

std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

}  // namespace

int WalkXml(std::string_view xml, XmlHandler& handler) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  // xmlReaderForMemory takes an int length, so a larger buffer is refused rather than cut short.
  if (xml.size() > static_cast<std::size_t>(INT_MAX)) return kErrorInvalidParameter;

  // No XML_PARSE_NOENT (entities stay unexpanded), no DTD loading, no network.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlTextReaderPtr reader =
      xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, options);
  if (!reader) return kErrorInvalidParameter;
  xmlTextReaderSetErrorHandler(reader, IgnoreError, nullptr);
  ReaderElement element(reader);

  int rc = 0;
  while (!handler.Done() && (rc = xmlTextReaderRead(reader)) == 1) {
    switch (xmlTextReaderNodeType(reader)) {
      case XML_READER_TYPE_ELEMENT: {
        const std::string_view name = View(xmlTextReaderConstLocalName(reader));
        handler.Open(name, element);
        // A self-closing element such as <a/> has no end node, so Close follows Open at once to
        // keep them paired.
        if (xmlTextReaderIsEmptyElement(reader) == 1) handler.Close(name);
        break;
      }
      case XML_READER_TYPE_END_ELEMENT:
        handler.Close(View(xmlTextReaderConstLocalName(reader)));
        break;
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      case XML_READER_TYPE_WHITESPACE:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        handler.Text(View(xmlTextReaderConstValue(reader)));
        break;
      default:
        break;
    }
  }
  // xmlTextReaderRead gives 0 at the end of input and -1 on an error; stopping because the handler
  // is done counts as complete.
  const bool complete = handler.Done() || rc == 0;
  xmlFreeTextReader(reader);
  return complete ? kErrorSuccess : kErrorInvalidParameter;
}

}  // namespace pellmoor
