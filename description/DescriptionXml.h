#pragma once
// Parses the bytes of an update description with a conforming XML 1.0
// parser into the little the loader needs: the root's name and its child
// nodes, each with its kind, its name, its attributes and what it holds.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vlp {

enum class XmlNodeKind { Element, Text, CData, Comment, ProcessingInstruction };

struct XmlAttribute {
    std::string name;
    std::string value;
};

// A child node of the root. Deeper nodes are not kept: an element only
// records what it holds, for a warning.
struct XmlNode {
    XmlNodeKind kind = XmlNodeKind::Element;
    std::string name;   // an element's name, or a processing instruction's target
    std::string value;  // the text of a text node, a CDATA section or a comment
    // An element's attributes as written, in document order; values that a
    // document type would add by default are not among them.
    std::vector<XmlAttribute> attributes;
    // What an element holds, described ("a comment", "the element \"x\"");
    // empty when it holds nothing but white space.
    std::string content;
    long line = 0;  // where the node starts, from 1
    long column = 0;
};

// An attribute default that the document type declares. It is never
// applied: only attributes written in an element count.
struct XmlDeclaredDefault {
    std::string element;
    std::string attribute;
    std::string value;
    long line = 0;
};

// Why the bytes are not a description: where the parser stopped and why.
struct XmlProblem {
    long line = 0;
    long column = 0;
    std::string reason;
    // Well-formed XML that a description may not use: an entity, an
    // external document type, an encoding other than those read.
    bool notAllowed = false;
};

struct XmlDocument {
    // Empty when there is no root element (the bytes are not well-formed).
    std::string rootName;
    std::vector<XmlNode> rootChildren;
    std::vector<XmlDeclaredDefault> ignoredDefaults;
    std::optional<XmlProblem> problem;

    bool HasRoot() const { return !problem && !rootName.empty(); }
};

// Reads UTF-8 (with or without BOM), UTF-16 LE/BE, ISO-8859-1 and US-ASCII;
// names are UTF-8 afterwards. Every document that is not well-formed XML is
// refused, and so is one declaring another encoding, declaring an entity or
// naming an external document type: nothing outside the bytes is ever read
// and no entity is expanded. A refused document has no root and no children.
XmlDocument ParseDescription(std::span<const std::uint8_t> bytes);

}  // namespace vlp
