#pragma once
// Reads a named attribute of an XML node as text, with or without a default.

#include <string>

#include "description/DescriptionXml.h"

namespace vlp {

class xmlclass {
public:
    // The attribute's text; empty text when the node is absent (null), the
    // attribute missing, or its value empty.
    std::string AttributeXmlString(const XmlNode* Node, const std::string& xpath) const;
    // The attribute's text; defval when the attribute is missing or the node
    // cannot carry attributes; empty text when the node is absent (null).
    std::string myAttributeXmlString(const XmlNode* Node, const std::string& xpath,
                                     const std::string& defval) const;
};

}  // namespace vlp
