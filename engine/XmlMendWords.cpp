// The words of each kind of mend.
#include "engine/XmlMendWords.h"

#include "engine/PackageParts.h"
#include "engine/XmlCharacters.h"

namespace {

// Wraps the text in double quotes as it stands; a quote inside it is not escaped.
std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// The singular phrase carries no number, and any other count is written in digits: Count(1, "a
// byte", "bytes") gives "a byte", Count(3, ...) gives "3 bytes", and Count(0, ...) gives "0
// bytes".
std::string Count(std::uint64_t n, const char* one, const char* many)
{
    return n == 1 ? std::string(one) : std::to_string(n) + " " + many;
}

// "U+00A0", or "U+2242 U+0338" for the two characters some references name.
std::string CharacterNames(std::string_view utf8)
{
    std::string names;
    // Stops at the first byte that starts no valid UTF-8 sequence and keeps the names found so
    // far, so bad or empty input yields a shorter or empty string rather than a failure.
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t character = 0;
        const std::size_t length = DecodeUtf8(utf8, at, character);
        if (length == 0)
            break;
        // A single space goes between names and none before the first, so two characters read as
        // "U+2242 U+0338".
        names += (names.empty() ? "" : " ") + CharacterName(character);
        at += length;
    }
    return names;
}

} // namespace

std::string XmlMendWords(const XmlMend& mend)
{
    // Quoted once for the cases that show the subject in quotes; the cases that want it bare use
    // mend.subject directly.
    const std::string subject = Quoted(mend.subject);
    switch (mend.kind) {
    case XmlMendKind::BareAmpersand: return "an \"&\" that begins no reference written as \"&amp;\"";
    case XmlMendKind::UndefinedEntity: return subject + ", which XML does not define, kept as text";
    case XmlMendKind::HtmlEntity:
        // detail holds the characters the entity stands for, so "&nbsp;" reads "\"&nbsp;\"
        // replaced by the character it names (U+00A0)".
        return subject + " replaced by the character it names (" + CharacterNames(mend.detail) + ")";
    case XmlMendKind::BareLessThan: return "a \"<\" that begins no tag written as \"&lt;\"";
    case XmlMendKind::CdataEndInText: return "\"]]>\" in text written as \"]]&gt;\"";
    case XmlMendKind::ForbiddenCharacters:
        // The subject here is already a character name such as "U+0000", so it is left unquoted;
        // it names only the first character of the run while the count covers all of them.
        return Count(mend.count, "a character", "characters") + " XML forbids removed (" + mend.subject + ")";
    case XmlMendKind::ForbiddenReference: return subject + ", a character XML forbids, removed";
    case XmlMendKind::NotUtf8:
        // The verb follows the count, so one byte gives "a byte that is not UTF-8" and four give
        // "4 bytes that are not UTF-8".
        return Count(mend.count, "a byte", "bytes") + " that " + (mend.count == 1 ? "is" : "are") +
               " not UTF-8 read as Windows-1252 (" + subject + ")";
    case XmlMendKind::DuplicateAttribute: return "a second " + subject + " attribute removed, the first kept";
    case XmlMendKind::AttributeWithoutValue: return "attribute " + subject + " without a value removed";
    case XmlMendKind::UnquotedValue: return "the value of " + subject + " put in quotes";
    case XmlMendKind::UnclosedValue: return "the value of " + subject + " closed with its missing quote";
    case XmlMendKind::MissingSpace: return "a space put before attribute " + subject;
    case XmlMendKind::JunkInTag:
        return Count(mend.count, "a character", "characters") +
               std::string(mend.count == 1 ? " in a tag that makes" : " in a tag that make") + " no attribute removed";
    case XmlMendKind::UnclosedTag: return "tag " + subject + " closed with its missing \">\"";
    // subject is the element that was skipped and detail is the end tag that skipped it, so a
    // skipped "text:span" under "</text:p>" reads "\"text:span\" closed before \"</text:p>\",
    // which skipped it".
    case XmlMendKind::WrongEndTag: return subject + " closed before \"</" + mend.detail + ">\", which skipped it";
    case XmlMendKind::MissingEndTag:
        // The element's name appears twice, quoted and then bare inside the tag: "\"p\", its end
        // tag missing, closed before the next \"<p>\"".
        return subject + ", its end tag missing, closed before the next \"<" + mend.subject + ">\"";
    case XmlMendKind::StrayEndTag: return "end tag \"</" + mend.subject + ">\", which closes no element, removed";
    case XmlMendKind::OpenAtEnd: return subject + ", left open, closed at the end";
    case XmlMendKind::ContentAfterRoot: return "content after the root element kept inside " + subject;
    case XmlMendKind::TextBeforeRoot:
        return Count(mend.count, "a character", "characters") + " before the root element removed";
    case XmlMendKind::MisplacedDeclaration:
        // An empty subject means a whole declaration was removed; a non-empty one means only the
        // white space before the declaration was.
        return mend.subject.empty() ? "an XML declaration not at the start removed"
                                    : "white space before the XML declaration removed";
    case XmlMendKind::BadDeclaration:
        // An empty subject means the declaration was replaced whole; otherwise subject is the
        // encoding it named, giving "the part read as \"ISO-8859-1\" and declared UTF-8".
        return mend.subject.empty() ? "an XML declaration XML cannot read written anew"
                                    : "the part read as " + subject + " and declared UTF-8";
    case XmlMendKind::UndeclaredPrefix:
        return "prefix " + subject + ", declared nowhere, declared as " + Quoted(mend.detail);
    case XmlMendKind::BadNamespaceDeclaration: return "unusable namespace declaration " + subject + " removed";
    case XmlMendKind::BadComment: return "\"--\" inside a comment spaced";
    }
    // Reached only when kind holds a value that no case names.
    return "mended";
}

std::string XmlMendPlace(const XmlMend& mend)
{
    // line and column are still 0 until the mends have been located, so the place is meaningful
    // only for the mends of a mended result.
    return "line " + std::to_string(mend.line) + ", column " + std::to_string(mend.column);
}

const char* XmlMendKindName(XmlMendKind kind)
{
    // Each case returns a string literal, so the returned pointer stays valid for the whole run.
    switch (kind) {
    case XmlMendKind::BareAmpersand: return "bare-ampersand";
    case XmlMendKind::UndefinedEntity: return "undefined-entity";
    case XmlMendKind::HtmlEntity: return "html-entity";
    case XmlMendKind::BareLessThan: return "bare-less-than";
    case XmlMendKind::CdataEndInText: return "cdata-end-in-text";
    case XmlMendKind::ForbiddenCharacters: return "forbidden-characters";
    case XmlMendKind::ForbiddenReference: return "forbidden-reference";
    case XmlMendKind::NotUtf8: return "not-utf8";
    case XmlMendKind::DuplicateAttribute: return "duplicate-attribute";
    case XmlMendKind::AttributeWithoutValue: return "attribute-without-value";
    case XmlMendKind::UnquotedValue: return "unquoted-value";
    case XmlMendKind::UnclosedValue: return "unclosed-value";
    case XmlMendKind::MissingSpace: return "missing-space";
    case XmlMendKind::JunkInTag: return "junk-in-tag";
    case XmlMendKind::UnclosedTag: return "unclosed-tag";
    case XmlMendKind::WrongEndTag: return "wrong-end-tag";
    case XmlMendKind::MissingEndTag: return "missing-end-tag";
    case XmlMendKind::StrayEndTag: return "stray-end-tag";
    case XmlMendKind::OpenAtEnd: return "open-at-end";
    case XmlMendKind::ContentAfterRoot: return "content-after-root";
    case XmlMendKind::TextBeforeRoot: return "text-before-root";
    case XmlMendKind::MisplacedDeclaration: return "misplaced-declaration";
    case XmlMendKind::BadDeclaration: return "bad-declaration";
    case XmlMendKind::UndeclaredPrefix: return "undeclared-prefix";
    case XmlMendKind::BadNamespaceDeclaration: return "bad-namespace-declaration";
    case XmlMendKind::BadComment: return "bad-comment";
    }
    return "mended";
}

std::string XmlGiveUpWords(XmlGiveUp reason)
{
    switch (reason) {
    // The limits come from the constants, so the words follow them: with kMaxXmlMends at 10000
    // this reads "more than 10000 faults".
    case XmlGiveUp::TooManyMends: return "more than " + std::to_string(kMaxXmlMends) + " faults";
    case XmlGiveUp::TooDeep: return "more than " + std::to_string(kMaxOpenElements) + " elements open at once";
    case XmlGiveUp::NoRootElement: return "no element at all";
    case XmlGiveUp::Utf16: return "written in UTF-16";
    case XmlGiveUp::StillMalformed: return "not well-formed once mended";
    case XmlGiveUp::OutOfMemory: return "out of memory";
    // None is no reason to give up and falls through to the generic words below.
    case XmlGiveUp::None: break;
    }
    return "not mended";
}
