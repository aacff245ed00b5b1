#include "description/DescriptionXml.h"

#include <string_view>
#include <unordered_set>

namespace vlp {

namespace {

// The declaration is parsed so that one inside an element is an error, not a
// node that silently vanishes.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration;

// pugixml accepts some documents that are not well-formed. These are the
// ones that would change what a description says: a second root element
// (whose partitions would be dropped), the same attribute twice (which one
// counts?) and character references to characters XML forbids (&#0; would
// cut a name or file name short).

// The next node in document order, or a null node after the last one.
pugi::xml_node NextInDocumentOrder(pugi::xml_node node) {
    if (pugi::xml_node child = node.first_child()) return child;
    for (; node; node = node.parent()) {
        if (pugi::xml_node sibling = node.next_sibling()) return sibling;
    }
    return {};
}

bool IsXmlCharacter(unsigned long code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Checks a reference "&#...;" starting at text[start]; false when it is
// malformed or names a character XML does not allow.
bool IsValidCharacterReference(std::string_view text, std::size_t start) {
    std::size_t position = start + 2;
    int base = 10;
    if (position < text.size() && text[position] == 'x') {
        base = 16;
        ++position;
    }
    const std::size_t firstDigit = position;
    unsigned long code = 0;
    for (; position < text.size() && text[position] != ';'; ++position) {
        const char c = text[position];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        code = code * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
        if (code > 0x10FFFF) return false;
    }
    return position < text.size() && position > firstDigit && IsXmlCharacter(code);
}

// Character data as written, with references not yet replaced.
std::optional<std::string> CheckCharacterReferences(std::string_view rawText) {
    for (std::size_t at = rawText.find("&#"); at != std::string_view::npos;
         at = rawText.find("&#", at + 2)) {
        if (!IsValidCharacterReference(rawText, at)) {
            const std::size_t end = rawText.find(';', at);
            return "invalid character reference \"" +
                   std::string(
                       rawText.substr(at, end == std::string_view::npos ? 8 : end - at + 1)) +
                   "\"";
        }
    }
    return std::nullopt;
}

std::optional<std::string> CheckAttributes(const pugi::xml_node& element) {
    std::unordered_set<std::string_view> names;
    for (const pugi::xml_attribute& attribute : element.attributes()) {
        if (!names.insert(attribute.name()).second) {
            return "attribute \"" + std::string(attribute.name()) + "\" appears twice in <" +
                   element.name() + ">";
        }
        if (auto problem = CheckCharacterReferences(attribute.value())) return problem;
    }
    return std::nullopt;
}

// Looks for what pugixml lets through in a document parsed without
// replacing references, so that the references are still visible.
std::optional<std::string> FindMalformedParts(const pugi::xml_document& raw) {
    int rootElements = 0;
    for (const pugi::xml_node& node : raw.children()) {
        if (node.type() == pugi::node_element) ++rootElements;
    }
    if (rootElements > 1) return std::string("more than one root element");

    for (pugi::xml_node node = raw.first_child(); node; node = NextInDocumentOrder(node)) {
        std::optional<std::string> problem;
        if (node.type() == pugi::node_element) problem = CheckAttributes(node);
        if (node.type() == pugi::node_pcdata) problem = CheckCharacterReferences(node.value());
        if (problem) return problem;
    }
    return std::nullopt;
}

std::optional<std::string> Parse(std::span<const std::uint8_t> bytes, unsigned options,
                                 pugi::xml_document& document) {
    const pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size(), options);
    if (result) return std::nullopt;
    return std::string(result.description()) + " at offset " + std::to_string(result.offset);
}

}  // namespace

std::optional<std::string> ParseDescription(std::span<const std::uint8_t> bytes,
                                            pugi::xml_document& document) {
    std::optional<std::string> problem = Parse(bytes, kParseOptions, document);
    if (!problem) {
        pugi::xml_document raw;
        problem = Parse(bytes, kParseOptions & ~pugi::parse_escapes, raw);
        if (!problem) problem = FindMalformedParts(raw);
    }
    if (!problem) return std::nullopt;
    // Whatever was parsed before the error is no document.
    document.reset();
    return "not well-formed XML: " + *problem;
}

}  // namespace vlp
