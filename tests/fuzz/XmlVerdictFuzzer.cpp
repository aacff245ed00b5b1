// A second opinion on well-formed XML: on every input that is UTF-8, the
// description parser's verdict (well-formed or not) must equal libxml2's.
// Inputs the parser refuses by the description's own rules (entities, an
// external document type, an encoding it does not read) are well-formed or
// not whatever it says, so they are not compared. Kept disagreements are
// named where they are made.
#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "FuzzCheck.h"
#include "description/DescriptionXml.h"

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

void Silent(void*, const char*, ...) {}

// libxml2 reads "<!DOCTYPEname" without the blank that XML requires after
// "<!DOCTYPE"; where the description parser refuses such a document, it is
// right, and the two are not compared.
bool HasDoctypeWithoutBlank(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kDoctype = "<!DOCTYPE";
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::size_t at = text.find(kDoctype); at != std::string_view::npos;
         at = text.find(kDoctype, at + 1)) {
        const std::size_t next = at + kDoctype.size();
        const bool blank = next < text.size() && (text[next] == ' ' || text[next] == '\t' ||
                                                  text[next] == '\r' || text[next] == '\n');
        if (next < text.size() && !blank) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, Silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (!IsUtf8(bytes)) return 0;
    const vlp::XmlDocument document = vlp::ParseDescription(bytes);
    if (document.problem && document.problem->notAllowed) return 0;
    // libxml2 takes a NUL byte after the root for the end of the input; XML
    // allows no NUL anywhere.
    if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end()) {
        FUZZ_CHECK(document.problem.has_value(), "a NUL byte in a well-formed document");
        return 0;
    }

    if (document.problem && HasDoctypeWithoutBlank(bytes)) return 0;

    // No network, no recovery. HUGE lifts libxml2's own limits on depth and
    // name length, which are not rules of XML. OLD10 takes the characters of
    // names from XML 1.0 before its fifth edition, as the description parser
    // does: the fifth edition allows many more (U+FEFF in a name, say).
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                        XML_PARSE_HUGE | XML_PARSE_OLD10;
    xmlDocPtr reference = xmlReadMemory(reinterpret_cast<const char*>(data),
                                        static_cast<int>(size), "input.xml", nullptr, options);
    const bool referenceWellFormed = reference != nullptr;
    xmlFreeDoc(reference);

    FUZZ_CHECK(referenceWellFormed == !document.problem.has_value(),
               "libxml2 says %s, the description parser says %s%s%s",
               referenceWellFormed ? "well-formed" : "not well-formed",
               document.problem ? "not well-formed: " : "well-formed",
               document.problem ? document.problem->reason.c_str() : "",
               "");
    return 0;
}
