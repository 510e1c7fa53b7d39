// Reading small XML documents (configuration files of other programs).
//
// A non-validating XML 1.0 reader with namespaces, for documents of some kilobytes: it checks that
// the whole document is well-formed and hands over each element's start tag in document order.
// Encodings: UTF-8 (with or without a byte order mark), UTF-16 in either byte order (a mark, or
// none and "<" as the first character), and the single-byte "us-ascii", "iso-8859-1" and
// "windows-1252" that a declaration may name. Document type declarations are refused, as system
// readers do by default, so the only entities are the five predefined ones and character
// references. Elements nest at most 256 deep.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/platform/errors.h"

namespace dx {

struct XmlAttribute {
    std::string namespaceUri;  // empty for an attribute without prefix
    std::string localName;     // the name after the prefix
    std::string value;         // references replaced, blanks made spaces (as XML reads values)
};

struct XmlElement {
    size_t depth = 0;  // 0 for the root element
    std::string namespaceUri;
    std::string localName;
    // In document order; namespace declarations ("xmlns", "xmlns:p") are not among them.
    std::vector<XmlAttribute> attributes;

    // The value of the attribute `localName` without a namespace; null when there is none.
    const std::string* attribute(std::string_view localName) const;
};

// Reads the whole document and calls `onElement` for every start tag, in document order (also for
// those before a fault further on). Fails, with "xml: " and the reason in Turkish, when the
// document is not well-formed or has no root element.
Status readXmlDocument(std::string_view bytes,
                       const std::function<void(const XmlElement&)>& onElement);

}  // namespace dx
