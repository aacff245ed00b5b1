#pragma once
// A reading of update descriptions made for the loader's fuzz target, so
// that it judges the loader without the loader's XML code. It knows only a
// plain subset of XML: ASCII, an optional UTF-8 byte order mark and XML
// declaration, elements with quoted attributes, character references in
// attribute values, text without references, comments, CDATA sections and
// processing instructions. A document in that subset that is well-formed
// gives its tree; any other document, including every one that is not
// well-formed, gives nothing: a conforming parser may read it differently.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct PlainNode {
    enum class Kind { Element, Text, Comment, Cdata, Instruction };
    Kind kind = Kind::Element;
    std::string name;                               // elements only
    std::map<std::string, std::string> attributes;  // elements only, values decoded
};

// The root and its children; white space between children is not a child.
struct PlainDocument {
    std::string rootName;
    std::vector<PlainNode> children;
};

class PlainXmlReader {
  public:
    explicit PlainXmlReader(std::string_view text) : text_(text) {}

    std::optional<PlainDocument> Read() {
        Skip("\xEF\xBB\xBF");
        for (unsigned char c : text_.substr(at_)) {
            if (!(c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F))) {
                return std::nullopt;
            }
        }
        if (Starts("<?xml") && !Declaration()) return std::nullopt;
        if (!Misc()) return std::nullopt;
        PlainDocument document;
        if (!Element(document.rootName, nullptr, &document.children, 0)) return std::nullopt;
        if (!Misc() || at_ != text_.size()) return std::nullopt;
        return document;
    }

  private:
    static bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool NameStart(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }
    static bool NameChar(char c) {
        return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    bool Starts(std::string_view word) const { return text_.substr(at_).starts_with(word); }
    bool Skip(std::string_view word) {
        if (!Starts(word)) return false;
        at_ += word.size();
        return true;
    }
    bool SkipSpace() {
        const std::size_t before = at_;
        while (at_ < text_.size() && Space(text_[at_])) ++at_;
        return at_ != before;
    }
    std::optional<std::string> Name() {
        if (at_ >= text_.size() || !NameStart(text_[at_])) return std::nullopt;
        const std::size_t start = at_;
        while (at_ < text_.size() && NameChar(text_[at_])) ++at_;
        return std::string(text_.substr(start, at_ - start));
    }
    // The text up to the end mark, which is skipped too.
    std::optional<std::string_view> Until(std::string_view end) {
        const std::size_t found = text_.find(end, at_);
        if (found == std::string_view::npos) return std::nullopt;
        const std::string_view inside = text_.substr(at_, found - at_);
        at_ = found + end.size();
        return inside;
    }

    // Only the plain forms: version 1.0 and, optionally, encoding UTF-8.
    bool Declaration() {
        for (std::string_view form :
             {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
              "<?xml version='1.0'?>", "<?xml version='1.0' encoding='UTF-8'?>"}) {
            if (Skip(form)) return true;
        }
        return false;
    }

    // Comments, processing instructions and white space around the root.
    bool Misc() {
        for (;;) {
            SkipSpace();
            if (at_ == text_.size()) return true;
            if (Starts("<!--")) {
                if (!Comment()) return false;
            } else if (Starts("<?")) {
                if (!Instruction()) return false;
            } else {
                return Starts("<") && !Starts("<!") && !Starts("</");
            }
        }
    }

    bool Comment() {
        at_ += 4;
        const std::optional<std::string_view> inside = Until("-->");
        return inside && inside->find("--") == std::string_view::npos && !inside->ends_with("-");
    }

    // Targets that start with "xml", in any case, are reserved.
    bool Instruction() {
        at_ += 2;
        const std::optional<std::string> target = Name();
        if (!target) return false;
        if (target->size() >= 3 && (((*target)[0] | 0x20) == 'x') && (((*target)[1] | 0x20) == 'm') &&
            (((*target)[2] | 0x20) == 'l')) {
            return false;
        }
        if (Skip("?>")) return true;
        if (!SkipSpace()) return false;
        return Until("?>").has_value();
    }

    // An attribute value with its character references decoded; only
    // references to printable ASCII are taken.
    std::optional<std::string> AttributeValue() {
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return std::nullopt;
        const char quote = text_[at_++];
        std::string value;
        for (;;) {
            if (at_ >= text_.size()) return std::nullopt;
            const char c = text_[at_++];
            if (c == quote) return value;
            if (c == '<' || c == '\t' || c == '\n' || c == '\r') return std::nullopt;
            if (c != '&') {
                value += c;
                continue;
            }
            const std::optional<char> referenced = Reference();
            if (!referenced) return std::nullopt;
            value += *referenced;
        }
    }

    std::optional<char> Reference() {
        const std::optional<std::string_view> body = Until(";");
        if (!body || body->empty() || body->size() > 8) return std::nullopt;
        static const std::map<std::string_view, char> kNamed{
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        if (auto named = kNamed.find(*body); named != kNamed.end()) return named->second;
        if ((*body)[0] != '#') return std::nullopt;
        const bool hex = body->size() > 1 && (*body)[1] == 'x';
        const std::string_view digits = body->substr(hex ? 2 : 1);
        if (digits.empty()) return std::nullopt;
        unsigned value = 0;
        for (char d : digits) {
            unsigned digit;
            if (d >= '0' && d <= '9') {
                digit = static_cast<unsigned>(d - '0');
            } else if (hex && ((d | 0x20) >= 'a' && (d | 0x20) <= 'f')) {
                digit = static_cast<unsigned>((d | 0x20) - 'a' + 10);
            } else {
                return std::nullopt;
            }
            value = value * (hex ? 16 : 10) + digit;
        }
        if (value < 0x20 || value >= 0x7F) return std::nullopt;
        return static_cast<char>(value);
    }

    // An element, its attributes, and its content. The children of the root
    // are collected; deeper content is only checked.
    bool Element(std::string& name, std::map<std::string, std::string>* attributes,
                 std::vector<PlainNode>* children, int depth) {
        if (depth > 64 || !Skip("<")) return false;
        const std::optional<std::string> elementName = Name();
        if (!elementName) return false;
        name = *elementName;
        std::map<std::string, std::string> found;
        for (;;) {
            const bool spaced = SkipSpace();
            if (Skip("/>")) break;
            if (Skip(">")) {
                if (!Content(children, depth)) return false;
                if (!Skip("</") || Name() != name) return false;
                SkipSpace();
                if (!Skip(">")) return false;
                break;
            }
            if (!spaced) return false;
            const std::optional<std::string> attribute = Name();
            if (!attribute) return false;
            SkipSpace();
            if (!Skip("=")) return false;
            SkipSpace();
            const std::optional<std::string> value = AttributeValue();
            if (!value || !found.emplace(*attribute, *value).second) return false;
        }
        if (attributes != nullptr) *attributes = std::move(found);
        return true;
    }

    bool Content(std::vector<PlainNode>* children, int depth) {
        auto add = [children](PlainNode::Kind kind) {
            if (children != nullptr) children->push_back({kind, {}, {}});
        };
        for (;;) {
            const std::size_t start = at_;
            while (at_ < text_.size() && text_[at_] != '<') {
                if (text_[at_] == '&') return false;  // text with references: left to the parsers
                ++at_;
            }
            const std::string_view text = text_.substr(start, at_ - start);
            if (text.find("]]>") != std::string_view::npos) return false;
            bool blank = true;
            for (char c : text) blank = blank && Space(c);
            if (!blank) add(PlainNode::Kind::Text);
            if (at_ >= text_.size()) return false;
            if (Starts("</")) return true;
            if (Starts("<!--")) {
                if (!Comment()) return false;
                add(PlainNode::Kind::Comment);
            } else if (Skip("<![CDATA[")) {
                const std::optional<std::string_view> inside = Until("]]>");
                if (!inside) return false;
                bool cdataBlank = true;
                for (char c : *inside) cdataBlank = cdataBlank && Space(c);
                // Parsers differ on whether an empty section is a node.
                if (cdataBlank) return false;
                add(PlainNode::Kind::Cdata);
            } else if (Starts("<?")) {
                if (!Instruction()) return false;
                add(PlainNode::Kind::Instruction);
            } else if (Starts("<!")) {
                return false;
            } else {
                PlainNode element;
                if (!Element(element.name, &element.attributes, nullptr, depth + 1)) return false;
                if (children != nullptr) children->push_back(std::move(element));
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace fuzz
