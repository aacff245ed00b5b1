#pragma once
// Parses the bytes of an update description into an XML document.

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>

namespace vlp {

// Parses UTF-8 (with or without BOM), UTF-16 with BOM and CRLF line ends.
// Comments, processing instructions, CDATA sections and text that is not
// white space become nodes; white space between elements does not. Nothing
// outside the bytes is ever read: no DTD, no external entity.
//
// Returns why the bytes are not well-formed XML, with the document left
// empty, or nothing when the document was parsed.
std::optional<std::string> ParseDescription(std::span<const std::uint8_t> bytes,
                                            pugi::xml_document& document);

}  // namespace vlp
