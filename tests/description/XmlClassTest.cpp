#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "description/xmlclass.h"

namespace vlp {
namespace {

class XmlClassTest : public ::testing::Test {
  protected:
    XmlClassTest() {
        const char* description =
            "<velt_update>"
            "<partition name=\"KERNEL\" empty=\"\" Name=\"upper\"/>"
            "<!-- a comment -->"
            "<other>some text</other>"
            "</velt_update>";
        EXPECT_TRUE(document.load_string(description, pugi::parse_default | pugi::parse_comments));
        partition = document.document_element().child("partition");
        comment = partition.next_sibling();
        text = document.document_element().child("other").first_child();
        documentNode = document;
    }

    pugi::xml_document document;
    pugi::xml_node partition;
    pugi::xml_node comment;
    pugi::xml_node text;
    pugi::xml_node documentNode;
    xmlclass xml;
};

struct AttributeCase {
    const char* title;
    const pugi::xml_node* node;
    std::string attribute;
    std::string withDefault;     // myAttributeXmlString(node, attribute, "DEF")
    std::string withoutDefault;  // AttributeXmlString(node, attribute)
};

TEST_F(XmlClassTest, ReadsAttributesWithAndWithoutDefault) {
    const pugi::xml_node absent;
    const AttributeCase cases[] = {
        {"present", &partition, "name", "KERNEL", "KERNEL"},
        {"missing", &partition, "filename", "DEF", ""},
        {"present but empty: not the default", &partition, "empty", "", ""},
        {"names are case-sensitive", &partition, "NAME", "DEF", ""},
        {"names are case-sensitive, other way", &partition, "Name", "upper", "upper"},
        {"a name with a NUL does not match a shorter one", &partition, std::string("name\0x", 6),
         "DEF", ""},
        {"absent node: empty, not the default", &absent, "name", "", ""},
        {"a comment carries no attributes", &comment, "name", "DEF", ""},
        {"a text node carries no attributes", &text, "name", "DEF", ""},
        {"the document node carries no attributes", &documentNode, "name", "DEF", ""},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(xml.myAttributeXmlString(*c.node, c.attribute, "DEF"), c.withDefault);
        EXPECT_EQ(xml.AttributeXmlString(*c.node, c.attribute), c.withoutDefault);
    }
}

}  // namespace
}  // namespace vlp
