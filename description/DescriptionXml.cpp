/*
 * Turns the bytes of a description into an XmlDocument by running expat's callbacks into one
 * DocumentBuilder, which keeps only the root's name and its direct children. A depth counter
 * steers each event: at depth 1 it becomes a node, deeper it is only noted on the last child, and
 * adjacent text pieces merge into one node until another event closes it. Document type features
 * that could reach outside the bytes stop the parser through a recorded refusal, which Parse
 * returns in place of the document. ParseDescription makes a fresh builder for each parse.
 */
#include "description/DescriptionXml.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string_view>

#include "builder/Quoted.h"

namespace vlp {

namespace {

bool IsXmlWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsWhiteSpace(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsXmlWhiteSpace);
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// Collects the root's children from the parser's events.
class DocumentBuilder {
  public:
    // A null encoding lets expat choose from the BOM or the XML declaration; every handler
    // receives this builder as its data, so the builder must not move while parsing.
    DocumentBuilder() : parser_(XML_ParserCreate(nullptr)) {
        if (!parser_) throw std::bad_alloc();
        XML_Parser p = parser_.get();
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, OnStart, OnEnd);
        XML_SetCharacterDataHandler(p, OnText);
        XML_SetCdataSectionHandler(p, OnCDataStart, OnCDataEnd);
        XML_SetCommentHandler(p, OnComment);
        XML_SetProcessingInstructionHandler(p, OnInstruction);
        XML_SetStartDoctypeDeclHandler(p, OnDoctype);
        XML_SetEntityDeclHandler(p, OnEntityDeclaration);
        XML_SetAttlistDeclHandler(p, OnAttributeDeclaration);
        XML_SetSkippedEntityHandler(p, OnSkippedEntity);
        XML_SetNotStandaloneHandler(p, OnNotStandalone);
        XML_SetXmlDeclHandler(p, OnXmlDeclaration);
        XML_SetUnknownEncodingHandler(p, OnUnknownEncoding, this);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    XmlDocument Parse(std::span<const std::uint8_t> bytes) {
        // The parser takes an int length: very large descriptions go in pieces.
        constexpr std::size_t kPiece = 1u << 30;
        XML_Status status = XML_STATUS_OK;
        // Example: 3 GiB go in as three pieces of 1 GiB, the third marked last; empty input is one
        // call of length 0 marked last, so expat still reports the missing root.
        do {
            const std::size_t piece = std::min(bytes.size(), kPiece);
            const bool last = piece == bytes.size();
            status = XML_Parse(parser_.get(), reinterpret_cast<const char*>(bytes.data()),
                               static_cast<int>(piece), last ? XML_TRUE : XML_FALSE);
            bytes = bytes.subspan(piece);
        } while (status == XML_STATUS_OK && !bytes.empty());
        // A stop from Refuse or OnNotStandalone also ends here, as XML_STATUS_ERROR.
        if (status != XML_STATUS_OK) return Refused();
        CloseText();
        return std::move(document_);
    }

  private:
    static DocumentBuilder& Of(void* data) { return *static_cast<DocumentBuilder*>(data); }

    long Line() const { return static_cast<long>(XML_GetCurrentLineNumber(parser_.get())); }
    // expat counts columns from 0; the +1 makes them start at 1, like lines.
    long Column() const { return static_cast<long>(XML_GetCurrentColumnNumber(parser_.get())) + 1; }

    // Stops the parser for a reason of our own; the document is refused.
    void Refuse(std::string reason, bool notAllowed) {
        // Only the first refusal is kept.
        if (refusal_) return;
        refusal_ = XmlProblem{Line(), Column(), std::move(reason), notAllowed};
        // XML_FALSE makes the stop final, so XML_Parse returns an error and Refused reports this
        // reason instead of expat's.
        XML_StopParser(parser_.get(), XML_FALSE);
    }

    XmlDocument Refused() {
        XmlDocument refused;
        if (refusal_) {
            refused.problem = refusal_;
        } else {
            const XML_Error code = XML_GetErrorCode(parser_.get());
            std::string reason = XML_ErrorString(code) ? XML_ErrorString(code) : "unknown error";
            // Only when OnUnknownEncoding recorded a name is the error rewritten and marked
            // notAllowed; other expat errors keep expat's text.
            const bool unknownEncoding = code == XML_ERROR_UNKNOWN_ENCODING && unknownEncoding_;
            if (unknownEncoding) {
                reason = "the encoding " + Quoted(*unknownEncoding_) +
                         " is not supported; save the description as UTF-8";
            }
            refused.problem = XmlProblem{Line(), Column(), std::move(reason), unknownEncoding};
        }
        return refused;
    }

    XmlNode& AddChild(XmlNodeKind kind) {
        // The node takes the line and column of the event being reported, which is where it
        // starts.
        XmlNode& node = document_.rootChildren.emplace_back();
        node.kind = kind;
        node.line = Line();
        node.column = Column();
        return node;
    }

    // Notes the first thing a child of the root holds.
    void NoteContent(std::string what) {
        if (document_.rootChildren.empty()) return;
        std::string& content = document_.rootChildren.back().content;
        // Only the first deeper item is kept: an element holding a comment and then text is
        // described as "a comment".
        if (content.empty()) content = std::move(what);
    }

    // White space alone between the root's children is no node.
    void CloseText() {
        if (!textOpen_) return;
        textOpen_ = false;
        // While textOpen_ is set the last child is the text node, so pop_back removes exactly it.
        if (!textSignificant_) document_.rootChildren.pop_back();
    }

    // True when the event being reported was written as a reference (&#32;):
    // a blank written so is text, not white space between elements.
    bool WrittenAsReference() const {
        int offset = 0;
        int size = 0;
        const char* context = XML_GetInputContext(parser_.get(), &offset, &size);
        // XML_GetInputContext can return null when expat keeps no context; the blank is then taken
        // as white space.
        if (context == nullptr || offset >= size) return false;
        if (context[offset] == '&') return true;
        // UTF-16 big-endian: the high byte comes first.
        return context[offset] == '\0' && offset + 1 < size && context[offset + 1] == '&';
    }

    static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        DocumentBuilder& self = Of(data);
        self.CloseText();
        if (self.depth_ == 0) {
            self.document_.rootName = name;
        } else if (self.depth_ == 1) {
            XmlNode& node = self.AddChild(XmlNodeKind::Element);
            node.name = name;
            const int specified = XML_GetSpecifiedAttributeCount(self.parser_.get());
            // specified counts the name and value entries of the attributes written, which come
            // before any defaulted ones: two attributes give 4, read as pairs 0-1 and 2-3.
            for (int i = 0; i + 1 < specified; i += 2) {
                node.attributes.push_back({attributes[i], attributes[i + 1]});
            }
        } else {
            self.NoteContent("the element " + Quoted(name));
        }
        // Raised after the checks, so the root's children see depth 1 at their start and their own
        // children see 2.
        ++self.depth_;
    }

    static void XMLCALL OnEnd(void* data, const XML_Char*) {
        DocumentBuilder& self = Of(data);
        // Ends a text run before the root's end tag, so trailing white space is dropped.
        self.CloseText();
        --self.depth_;
    }

    static void XMLCALL OnText(void* data, const XML_Char* text, int length) {
        DocumentBuilder& self = Of(data);
        const std::string_view piece(text, static_cast<std::size_t>(length));
        // Text inside CDATA or written as a reference always counts, so <a><![CDATA[ ]]></a> or
        // &#32; is content, not layout.
        const bool significant =
            self.inCData_ || !IsWhiteSpace(piece) || self.WrittenAsReference();
        if (self.depth_ >= 2) {
            if (significant) self.NoteContent("text");
            return;
        }
        // Nothing outside the root is kept.
        if (self.depth_ != 1) return;
        if (self.inCData_) {
            // The CDATA node was added by OnCDataStart, so it is the last child.
            self.document_.rootChildren.back().value += piece;
            return;
        }
        // expat may deliver one run of text in several calls, for example around a reference; they
        // join into one node, so "a&amp;b" in three pieces still gives one value "a&b".
        if (!self.textOpen_) {
            self.AddChild(XmlNodeKind::Text);
            self.textOpen_ = true;
            self.textSignificant_ = false;
        }
        self.document_.rootChildren.back().value += piece;
        // One significant piece keeps the whole run, white space around it included.
        self.textSignificant_ = self.textSignificant_ || significant;
    }

    static void XMLCALL OnCDataStart(void* data) {
        DocumentBuilder& self = Of(data);
        self.CloseText();
        if (self.depth_ == 1) self.AddChild(XmlNodeKind::CData);
        if (self.depth_ >= 2) self.NoteContent("a CDATA section");
        // Set at any depth, so the text of a deeper CDATA section counts as content.
        self.inCData_ = true;
    }

    static void XMLCALL OnCDataEnd(void* data) { Of(data).inCData_ = false; }

    static void XMLCALL OnComment(void* data, const XML_Char* text) {
        DocumentBuilder& self = Of(data);
        self.CloseText();
        if (self.depth_ == 1) self.AddChild(XmlNodeKind::Comment).value = text;
        if (self.depth_ >= 2) self.NoteContent("a comment");
    }

    static void XMLCALL OnInstruction(void* data, const XML_Char* target, const XML_Char*) {
        DocumentBuilder& self = Of(data);
        self.CloseText();
        // Only the target is kept; the instruction's data is dropped.
        if (self.depth_ == 1) self.AddChild(XmlNodeKind::ProcessingInstruction).name = target;
        if (self.depth_ >= 2) {
            self.NoteContent("the processing instruction " + Quoted(target));
        }
    }

    static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char* systemId,
                                  const XML_Char*, int) {
        // A document type without a system identifier has only its internal subset, which is read.
        if (systemId == nullptr) return;
        Of(data).Refuse("the document type names the external file " + Quoted(systemId) +
                        ", which is never read; write <!DOCTYPE velt_update> or none",
                        true);
    }

    static void XMLCALL OnEntityDeclaration(void* data, const XML_Char* name, int, const XML_Char*,
                                            int, const XML_Char*, const XML_Char*, const XML_Char*,
                                            const XML_Char*) {
        Of(data).Refuse("the document type declares the entity " + Quoted(name) +
                        "; entities are not allowed in a description",
                        true);
    }

    static void XMLCALL OnAttributeDeclaration(void* data, const XML_Char* element,
                                               const XML_Char* attribute, const XML_Char*,
                                               const XML_Char* defaultValue, int) {
        // Only declarations with a default value are recorded; the default is kept aside, never
        // added to an element's attributes.
        if (defaultValue == nullptr) return;
        DocumentBuilder& self = Of(data);
        self.document_.ignoredDefaults.push_back({element, attribute, defaultValue, self.Line()});
    }

    static void XMLCALL OnSkippedEntity(void* data, const XML_Char* name, int) {
        // expat reports an entity it cannot expand; the document is refused but not marked
        // notAllowed.
        Of(data).Refuse("the entity " + Quoted(name) + " is not declared", false);
    }

    // Reached at an external document type or a reference to a parameter
    // entity: either could declare anything, so undeclared entities would
    // go unnoticed.
    static int XMLCALL OnNotStandalone(void* data) {
        DocumentBuilder& self = Of(data);
        if (!self.refusal_) {
            std::string reason =
                "the document type refers to something outside the description, which is "
                "never read; write <!DOCTYPE velt_update> or none";
            if (std::optional<std::string> file = self.QuotedLiteralHere()) {
                reason = "the document type names the external file " + Quoted(*file) +
                         ", which is never read; write <!DOCTYPE velt_update> or none";
            } else if (self.StandsAt('%')) {
                reason = "the document type refers to a parameter entity; entities are not "
                         "allowed in a description";
            }
            // Set directly rather than through Refuse: returning XML_STATUS_ERROR is what stops
            // expat here.
            self.refusal_ = XmlProblem{self.Line(), self.Column(), std::move(reason), true};
        }
        // expat then ends with its own not-standalone error, which Refused replaces with refusal_.
        return XML_STATUS_ERROR;
    }

    bool StandsAt(char c) const {
        int offset = 0;
        int size = 0;
        const char* context = XML_GetInputContext(parser_.get(), &offset, &size);
        return context != nullptr && offset < size && context[offset] == c;
    }

    // The quoted text the parser stands at, without its quotes; nothing when
    // it stands elsewhere.
    std::optional<std::string> QuotedLiteralHere() const {
        int offset = 0;
        int size = 0;
        const char* context = XML_GetInputContext(parser_.get(), &offset, &size);
        // Example: with the context at "ext.dtd" followed by more input, the result is ext.dtd; an
        // unclosed quote gives nothing.
        if (context == nullptr || offset >= size) return std::nullopt;
        const char quote = context[offset];
        if (quote != '"' && quote != '\'') return std::nullopt;
        const std::string_view rest(context + offset + 1, static_cast<std::size_t>(size - offset - 1));
        const std::size_t end = rest.find(quote);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(rest.substr(0, end));
    }

    // The parser reads XML 1.0 (before its fifth edition, whose names allow
    // more characters): a document of any other version is not read as one.
    static void XMLCALL OnXmlDeclaration(void* data, const XML_Char* version, const XML_Char*,
                                         int) {
        // An XML declaration without a version, as a text declaration is, passes.
        if (version == nullptr || std::string_view(version) == "1.0") return;
        Of(data).Refuse("the XML version " + Quoted(version) + " is not 1.0", false);
    }

    static int XMLCALL OnUnknownEncoding(void* data, const XML_Char* name, XML_Encoding*) {
        // Returning an error refuses the encoding; expat then fails with
        // XML_ERROR_UNKNOWN_ENCODING, which Refused turns into advice naming it.
        Of(data).unknownEncoding_ = name;
        return XML_STATUS_ERROR;
    }

    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
    XmlDocument document_;
    std::size_t depth_ = 0;  // 0 outside the root, 1 directly inside it
    bool inCData_ = false;
    bool textOpen_ = false;  // the last child is a text node still growing
    // True once any piece of the open text node counted; CloseText uses it to decide whether the
    // node stays.
    bool textSignificant_ = false;
    // The first reason a handler stopped the parser for; it takes the place of expat's own error.
    std::optional<XmlProblem> refusal_;
    std::optional<std::string> unknownEncoding_;
};

}  // namespace

XmlDocument ParseDescription(std::span<const std::uint8_t> bytes) {
    // The builder is a temporary, so each call gets a fresh parser and fresh state.
    return DocumentBuilder().Parse(bytes);
}

}  // namespace vlp
