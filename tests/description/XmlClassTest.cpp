/*
 * Checks ParseDescription's node model and xmlclass's attribute readers on small documents. A
 * fixture parses a root holding an element, a comment and a text node, and a table of rows runs
 * each attribute lookup with and without a default. Two more tests check which nodes and places
 * the model keeps, and that trailing text refuses a document whole.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "description/DescriptionXml.h"
#include "description/xmlclass.h"

namespace vlp {
namespace {

// Views the text's bytes as unsigned without copying; the span carries the size, so the text needs
// no terminating zero.
XmlDocument Parse(std::string_view text) {
    return ParseDescription(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

class XmlClassTest : public ::testing::Test {
  protected:
    // Runs before each test; a child count of 3 shows that the comment and the bare text are kept
    // as children beside the element.
    XmlClassTest()
        : document(Parse("<velt_update>"
                         "<partition name=\"KERNEL\" empty=\"\" Name=\"upper\"/>"
                         "<!-- a comment -->"
                         "text"
                         "</velt_update>")) {
        EXPECT_TRUE(document.HasRoot());
        EXPECT_EQ(document.rootChildren.size(), 3u);
    }

    XmlDocument document;
    xmlclass xml;
};

struct AttributeCase {
    const char* title;
    const XmlNode* node;
    std::string attribute;
    std::string withDefault;     // myAttributeXmlString(node, attribute, "DEF")
    std::string withoutDefault;  // AttributeXmlString(node, attribute)
};

TEST_F(XmlClassTest, ReadsAttributesWithAndWithoutDefault) {
    const XmlNode* partition = &document.rootChildren.at(0);
    const XmlNode* comment = &document.rootChildren.at(1);
    const XmlNode* text = &document.rootChildren.at(2);
    ASSERT_EQ(comment->kind, XmlNodeKind::Comment);
    ASSERT_EQ(text->kind, XmlNodeKind::Text);
    // Each row is checked twice: the default "DEF" comes back only when the node exists and lacks
    // the attribute, while a null node or an empty value gives an empty string; names match byte
    // for byte, so "name\0x" (6 bytes) does not match "name".
    const AttributeCase cases[] = {
        {"present", partition, "name", "KERNEL", "KERNEL"},
        {"missing", partition, "filename", "DEF", ""},
        {"present but empty: not the default", partition, "empty", "", ""},
        {"names are case-sensitive", partition, "NAME", "DEF", ""},
        {"names are case-sensitive, other way", partition, "Name", "upper", "upper"},
        {"a name with a NUL does not match a shorter one", partition, std::string("name\0x", 6),
         "DEF", ""},
        {"absent node: empty, not the default", nullptr, "name", "", ""},
        {"a comment carries no attributes", comment, "name", "DEF", ""},
        {"a text node carries no attributes", text, "name", "DEF", ""},
    };
    for (const AttributeCase& c : cases) {
        // Labels any failure with the row's title, since all rows run inside one test.
        SCOPED_TRACE(c.title);
        EXPECT_EQ(xml.myAttributeXmlString(c.node, c.attribute, "DEF"), c.withDefault);
        EXPECT_EQ(xml.AttributeXmlString(c.node, c.attribute), c.withoutDefault);
    }
}

// The node model keeps the root's children as the parser saw them.
TEST(DescriptionXml, KeepsTheRootsChildrenWithKindNamePlaceAndContent) {
    const XmlDocument document = Parse(
        "<?xml version=\"1.0\"?>\n<!-- before -->\n<velt_update>\n"
        "  <partition name=\"A\" b='&lt;'/>\n"
        "  <?pi data?><![CDATA[ ]]><x><y/></x>\n"
        "</velt_update>\n<!-- after -->");
    ASSERT_TRUE(document.HasRoot());
    EXPECT_EQ(document.rootName, "velt_update");
    // Four children: the whitespace between elements is not kept, nor the comments outside the
    // root, and the nested y stays inside x.
    ASSERT_EQ(document.rootChildren.size(), 4u);
    const XmlNode& partition = document.rootChildren[0];
    EXPECT_EQ(partition.kind, XmlNodeKind::Element);
    EXPECT_EQ(partition.name, "partition");
    ASSERT_EQ(partition.attributes.size(), 2u);
    EXPECT_EQ(partition.attributes[1].name, "b");
    EXPECT_EQ(partition.attributes[1].value, "<");
    EXPECT_EQ(partition.line, 4);
    EXPECT_EQ(partition.column, 3);
    EXPECT_EQ(partition.content, "");
    EXPECT_EQ(document.rootChildren[1].kind, XmlNodeKind::ProcessingInstruction);
    EXPECT_EQ(document.rootChildren[1].name, "pi");
    EXPECT_EQ(document.rootChildren[2].kind, XmlNodeKind::CData);
    EXPECT_EQ(document.rootChildren[2].value, " ");
    EXPECT_EQ(document.rootChildren[3].name, "x");
    EXPECT_EQ(document.rootChildren[3].content, "the element \"y\"");
    EXPECT_EQ(document.rootChildren[3].line, 5);
    // The fifth line of the text is two spaces, 11 bytes of the instruction and 13 of the CDATA,
    // which puts "<x" at column 27.
    EXPECT_EQ(document.rootChildren[3].column, 27);
}

TEST(DescriptionXml, ARefusedDocumentKeepsNothing) {
    const XmlDocument document = Parse("<velt_update><partition name=\"A\"/></velt_update>x");
    EXPECT_FALSE(document.HasRoot());
    EXPECT_EQ(document.rootName, "");
    EXPECT_TRUE(document.rootChildren.empty());
    ASSERT_TRUE(document.problem.has_value());
    EXPECT_EQ(document.problem->line, 1);
    // The root's markup ends after 13 + 21 + 14 = 48 bytes, so the stray x sits at column 49.
    EXPECT_EQ(document.problem->column, 49);
}

}  // namespace
}  // namespace vlp
