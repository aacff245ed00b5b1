#include "description/xmlclass.h"

namespace vlp {

std::string xmlclass::AttributeXmlString(const XmlNode* Node, const std::string& xpath) const {
    return myAttributeXmlString(Node, xpath, "");
}

std::string xmlclass::myAttributeXmlString(const XmlNode* Node, const std::string& xpath,
                                           const std::string& defval) const {
    if (Node == nullptr) return {};
    // Only elements carry attributes. Names are compared as whole strings,
    // case-sensitive.
    if (Node->kind != XmlNodeKind::Element) return defval;
    for (const XmlAttribute& attribute : Node->attributes) {
        if (attribute.name == xpath) return attribute.value;
    }
    return defval;
}

}  // namespace vlp
