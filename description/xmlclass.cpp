#include "description/xmlclass.h"

#include <string_view>

namespace vlp {

std::string xmlclass::AttributeXmlString(const pugi::xml_node& Node,
                                         const std::string& xpath) const {
    return myAttributeXmlString(Node, xpath, "");
}

std::string xmlclass::myAttributeXmlString(const pugi::xml_node& Node, const std::string& xpath,
                                           const std::string& defval) const {
    if (!Node) return {};
    // Compared as whole strings, so a name with a NUL in it cannot match a
    // shorter attribute name. Nodes other than elements have no attributes.
    for (const pugi::xml_attribute& attribute : Node.attributes()) {
        if (std::string_view(attribute.name()) == xpath) return attribute.value();
    }
    return defval;
}

}  // namespace vlp
