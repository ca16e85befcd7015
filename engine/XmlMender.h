// The XML mender: makes a part that is not well-formed XML well-formed with the
// smallest local change at each fault, keeping every character of text and
// every element the fault did not itself break, and says what it did where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What was wrong at a place, and so what was done there.
enum class XmlMendKind : std::uint8_t
{
    BareAmpersand,         // an "&" that begins no reference: written "&amp;"
    UndefinedEntity,       // "&name;" that neither XML nor HTML defines: its "&" written "&amp;"
    HtmlEntity,            // "&nbsp;" and the like: replaced by the characters HTML names so
    BareLessThan,          // a "<" that begins no tag, in text or in a value: written "&lt;"
    CdataEndInText,        // "]]>" in text: its ">" written "&gt;"
    ForbiddenCharacters,   // characters XML forbids (NUL, other controls, U+FFFE, U+FFFF): removed
    ForbiddenReference,    // a reference to a character XML forbids ("&#0;"): removed
    NotUtf8,               // bytes that are no UTF-8: read as Windows-1252
    DuplicateAttribute,    // a second attribute of the same name: removed, the first kept
    AttributeWithoutValue, // an attribute name with no value: removed
    UnquotedValue,         // a value without quotes: quoted
    UnclosedValue,         // a value missing its closing quote: closed
    MissingSpace,          // two attributes with nothing between them: a space put in
    JunkInTag,             // characters in a tag that make no attribute: removed
    UnclosedTag,           // a tag cut by the next "<" or the end: closed
    WrongEndTag,           // an end tag that closes an outer element: the elements it skipped closed before it
    MissingEndTag,         // a paragraph, row, cell or page that never holds itself opened inside itself: closed first
    StrayEndTag,           // an end tag that closes no open element: removed
    OpenAtEnd,             // an element still open at the end: closed
    ContentAfterRoot,      // text or elements after the root element: kept inside it
    TextBeforeRoot,        // text before the root element: removed
    MisplacedDeclaration,  // a second XML declaration, or one not at the start: removed
    BadDeclaration,        // an XML declaration XML cannot read, or naming another encoding: written anew
    UndeclaredPrefix,      // a prefix no namespace declaration binds: declared on the root element
    BadNamespaceDeclaration, // a declaration XML forbids ("xmlns:p=\"\"", a reserved name) or garbled: removed
    BadComment,              // "--" inside a comment: a space put between the dashes
};

// What a mend took away: characters of the part's text (not of its markup or
// values) and attributes (a second one of the same name and another value, one
// without a value).
struct XmlMendLoss
{
    std::uint64_t characters = 0;
    std::uint64_t attributes = 0;
};

struct XmlMend
{
    XmlMendKind kind = XmlMendKind::BareAmpersand;
    std::uint64_t offset = 0; // where the fault is in the damaged part, in bytes
    std::uint64_t line = 0;   // there, counted from 1 as an editor counts them
    std::uint64_t column = 0; // characters, from 1
    std::string subject;      // the element, attribute, entity, prefix or characters concerned
    std::string detail;       // the end tag that closed an element, the namespace declared, the entity's characters
    std::uint64_t count = 1;  // the characters, or the bytes not UTF-8, concerned
    XmlMendLoss loss;
};

enum class XmlMendStatus : std::uint8_t
{
    WellFormed, // nothing to mend: the part stands as it is
    Mended,     // bytes holds the part made well-formed
    GaveUp,     // the part is beyond mending (see XmlGiveUp): the old rules apply
};

enum class XmlGiveUp : std::uint8_t
{
    None,
    TooManyMends,   // more than kMaxXmlMends faults
    TooDeep,        // more than kMaxOpenElements elements open at once
    NoRootElement,  // no element at all: binary data, not XML
    Utf16,          // a part in UTF-16, which no office writer produces
    StillMalformed, // what came out is not well-formed
    OutOfMemory,
};

struct XmlMendResult
{
    XmlMendStatus status = XmlMendStatus::GaveUp;
    XmlGiveUp reason = XmlGiveUp::None;
    std::string bytes;          // the mended part, when Mended
    std::vector<XmlMend> mends; // in the order of the places in the damaged part, when Mended
};

// A part with more faults than this is beyond mending.
constexpr std::size_t kMaxXmlMends = 10000;

// Whether the bytes are well-formed XML 1.0 with namespaces, read as the
// package fallback reads a part (no unknown encodings), with at most
// kMaxOpenElements elements open at once.
[[nodiscard]] bool IsWellFormedXml(std::string_view part);

// Mends a part: a well-formed one is left alone; any other is read by our own
// tokenizer in one pass, its faults mended where they are, and the result is
// checked to be well-formed. Time and memory are linear in the part's size,
// whatever the number of faults. Never throws.
[[nodiscard]] XmlMendResult MendXml(std::string_view part);
