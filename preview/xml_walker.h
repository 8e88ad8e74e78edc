#pragma once
// A streaming walk over an XML part (libxml2's reader): no tree is built, no
// entity is expanded and nothing is fetched from the network, so a huge or
// hostile part costs no more than its own bytes.

#include <string>
#include <string_view>

namespace pellmoor {

class XmlElement {
 public:
  virtual ~XmlElement() = default;
  // The value of an attribute by its qualified name ("t", "text:c"); empty
  // when absent.
  virtual std::string Attribute(const char* qualifiedName) const = 0;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // Elements by local name (the prefix varies between producers).
  virtual void Open(std::string_view localName, const XmlElement& element) {}
  virtual void Close(std::string_view localName) {}
  virtual void Text(std::string_view text) {}
  // True stops the walk early (its output is full).
  virtual bool Done() const { return false; }
};

// 0 when the part was read to its end or the handler was done;
// kErrorInvalidParameter when it broke off (what came before was delivered).
int WalkXml(std::string_view xml, XmlHandler& handler);

}  // namespace pellmoor
