// The mender's pass: the prolog, text, references, comments, processing
// instructions, character data sections, end tags and the end of the part.
#include "engine/XmlMenderCore.h"

#include "engine/HtmlEntities.h"
#include "engine/PackageParts.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kPlainDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// A subject longer than this is cut in the report.
constexpr std::size_t kMaxSubject = 64;

constexpr std::array<bool, 256> kTextSpecial = SpecialBytes("<&>");

bool IsControl(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix)
{
    return text.size() - at >= prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// Cuts a long subject at a character's start.
std::string_view Shortened(std::string_view text)
{
    if (text.size() <= kMaxSubject)
        return text;
    std::size_t cut = kMaxSubject;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// The XML way to write a character the markup itself uses.
std::string_view EscapedMarkupCharacter(std::string_view text)
{
    if (text == "<")
        return "&lt;";
    if (text == ">")
        return "&gt;";
    if (text == "&")
        return "&amp;";
    if (text == "\"")
        return "&quot;";
    if (text == "'")
        return "&apos;";
    return text;
}

struct DeclarationForm
{
    bool valid = false;
    std::size_t end = 0;        // after "?>"
    std::size_t encodingAt = 0; // its value, when there is one
    std::size_t encodingEnd = 0;
};

std::size_t SkipSpace(std::string_view in, std::size_t at)
{
    while (at < in.size() && IsXmlSpace(in[at]))
        ++at;
    return at;
}

// A pseudo-attribute of the XML declaration: S name S? = S? quoted value; the
// value's span, or nothing.
bool PseudoAttribute(std::string_view in, std::size_t& at, std::string_view name, std::size_t& valueAt,
                     std::size_t& valueEnd)
{
    std::size_t p = SkipSpace(in, at);
    if (p == at || !StartsWith(in, p, name))
        return false;
    p = SkipSpace(in, p + name.size());
    if (p >= in.size() || in[p] != '=')
        return false;
    p = SkipSpace(in, p + 1);
    if (p >= in.size() || (in[p] != '"' && in[p] != '\''))
        return false;
    const std::size_t close = in.find(in[p], p + 1);
    if (close == std::string_view::npos)
        return false;
    valueAt = p + 1;
    valueEnd = close;
    at = close + 1;
    return true;
}

bool IsEncodingName(std::string_view name)
{
    if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

// Reads "<?xml version=... encoding=... standalone=... ?>" at at, strictly.
DeclarationForm ReadDeclaration(std::string_view in, std::size_t at)
{
    DeclarationForm form;
    std::size_t p = at + 5;
    std::size_t valueAt = 0;
    std::size_t valueEnd = 0;
    if (!PseudoAttribute(in, p, "version", valueAt, valueEnd))
        return form;
    const std::string_view version = in.substr(valueAt, valueEnd - valueAt);
    if (version.size() < 3 || !version.starts_with("1.") ||
        !std::all_of(version.begin() + 2, version.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return form;
    if (PseudoAttribute(in, p, "encoding", valueAt, valueEnd)) {
        if (!IsEncodingName(in.substr(valueAt, valueEnd - valueAt)))
            return form;
        form.encodingAt = valueAt;
        form.encodingEnd = valueEnd;
    }
    if (PseudoAttribute(in, p, "standalone", valueAt, valueEnd)) {
        const std::string_view standalone = in.substr(valueAt, valueEnd - valueAt);
        if (standalone != "yes" && standalone != "no")
            return form;
    }
    p = SkipSpace(in, p);
    if (!StartsWith(in, p, "?>"))
        return form;
    form.valid = true;
    form.end = p + 2;
    return form;
}

} // namespace

XmlMenderCore::XmlMenderCore(std::string_view part, std::vector<XmlMend>& mends)
    : m_in(part)
    , m_n(part.size())
    , m_mends(mends)
{
}

void XmlMenderCore::Flush(std::size_t to)
{
    if (to > m_copyFrom) {
        m_out->append(m_in, m_copyFrom, to - m_copyFrom);
        m_copyFrom = to;
    }
}

void XmlMenderCore::Replace(std::size_t at, std::size_t end, std::string_view text)
{
    Flush(at);
    Put(text);
    m_copyFrom = end;
}

void XmlMenderCore::Drop(std::size_t at, std::size_t end)
{
    Flush(at);
    m_copyFrom = end;
}

void XmlMenderCore::Insert(std::size_t at, std::string_view text)
{
    Flush(at);
    Put(text);
}

void XmlMenderCore::Note(XmlMendKind kind, std::size_t at, std::string_view subject, std::string_view detail,
                         std::uint64_t count, XmlMendLoss loss)
{
    if (m_mends.size() >= kMaxXmlMends) {
        m_giveUp = XmlGiveUp::TooManyMends;
        return;
    }
    XmlMend mend;
    mend.kind = kind;
    mend.offset = at;
    mend.subject = Shortened(subject);
    mend.detail = Shortened(detail);
    mend.count = count;
    mend.loss = loss;
    m_mends.push_back(std::move(mend));
}

std::size_t XmlMenderCore::Find(Finder& finder, std::size_t from) const
{
    const bool known =
        finder.searchedFrom != npos && from >= finder.searchedFrom && (finder.at == npos || from <= finder.at);
    if (!known) {
        finder.searchedFrom = from;
        finder.at = from <= m_n ? m_in.find(finder.needle, from) : npos;
    }
    return finder.at;
}

std::uint64_t XmlMenderCore::CountCharacters(std::size_t from, std::size_t to) const
{
    std::uint64_t count = 0;
    for (std::size_t i = from; i < to; ++i)
        count += (static_cast<unsigned char>(m_in[i]) & 0xC0) != 0x80 ? 1 : 0;
    return count == 0 ? 1 : count;
}

std::size_t XmlMenderCore::ScanQName(std::size_t at, std::size_t* colon)
{
    const std::size_t end = m_names.ScanNcName(m_in, at);
    if (colon != nullptr)
        *colon = npos;
    if (end == at || end >= m_n || m_in[end] != ':')
        return end;
    const std::size_t local = m_names.ScanNcName(m_in, end + 1);
    if (local == end + 1)
        return end; // the colon begins no local name: it is not part of the name
    if (colon != nullptr)
        *colon = end;
    return local;
}

XmlGiveUp XmlMenderCore::Run()
{
    if (m_n >= 2 && ((m_in[0] == '\xFF' && m_in[1] == '\xFE') || (m_in[0] == '\xFE' && m_in[1] == '\xFF') ||
                     (m_in[0] == '<' && m_in[1] == '\0') || (m_in[0] == '\0' && m_in[1] == '<')))
        return XmlGiveUp::Utf16;
    m_main.reserve(m_n + m_n / 16 + 64);
    m_pos = Declaration();
    while (m_pos < m_n && m_giveUp == XmlGiveUp::None) {
        switch (m_phase) {
        case Phase::Prolog: Prolog(); break;
        case Phase::Content: Content(); break;
        case Phase::AfterRoot: AfterRoot(); break;
        }
    }
    if (m_giveUp != XmlGiveUp::None)
        return m_giveUp;
    if (m_phase == Phase::Prolog)
        return XmlGiveUp::NoRootElement;
    Finish();
    return m_giveUp;
}

// The declaration, when the part has one: kept when XML can read it and it
// names UTF-8 (or no encoding), the encoding it names followed and UTF-8
// declared instead otherwise, written anew when it cannot be read. White space
// before it, which XML forbids, is removed.
std::size_t XmlMenderCore::Declaration()
{
    std::size_t at = StartsWith(m_in, 0, kUtf8Bom) ? kUtf8Bom.size() : 0;
    const std::size_t start = SkipSpace(m_in, at);
    const bool isDeclaration =
        StartsWith(m_in, start, "<?xml") && start + 5 < m_n && (IsXmlSpace(m_in[start + 5]) || m_in[start + 5] == '?');
    if (!isDeclaration)
        return at;
    if (start > at) {
        Drop(at, start);
        Note(XmlMendKind::MisplacedDeclaration, at, "white space");
        at = start;
    }
    const DeclarationForm form = ReadDeclaration(m_in, at);
    if (!form.valid) {
        // Up to its "?>", or up to the next tag when it has none.
        const std::size_t lt = m_in.find('<', at + 1);
        const std::size_t close = m_in.find("?>", at);
        const std::size_t end = close != npos && (lt == npos || close < lt) ? close + 2 : (lt == npos ? m_n : lt);
        Replace(at, end, kPlainDeclaration);
        Note(XmlMendKind::BadDeclaration, at);
        return end;
    }
    if (form.encodingEnd > form.encodingAt) {
        const std::string_view name = m_in.substr(form.encodingAt, form.encodingEnd - form.encodingAt);
        if (!EqualsIgnoringCase(name, "UTF-8")) {
            if (EqualsIgnoringCase(name, "ISO-8859-1") || EqualsIgnoringCase(name, "latin1"))
                m_encoding = Encoding::Latin1;
            else if (EqualsIgnoringCase(name, "windows-1252") || EqualsIgnoringCase(name, "cp1252"))
                m_encoding = Encoding::Windows1252;
            Replace(form.encodingAt, form.encodingEnd, "UTF-8");
            Note(XmlMendKind::BadDeclaration, at, name);
        }
    }
    return form.end;
}

void XmlMenderCore::Prolog()
{
    std::size_t p = m_pos;
    while (p < m_n && IsXmlSpace(m_in[p]))
        ++p;
    if (p >= m_n) {
        m_pos = p;
        return;
    }
    std::size_t next = npos;
    if (m_in[p] == '<') {
        if (p + 1 < m_n && m_in[p + 1] == '?')
            next = ProcessingInstruction(p);
        else if (StartsWith(m_in, p, "<!--"))
            next = Section(p + 4, m_commentEnd, true);
        else if (StartsWith(m_in, p, "<!DOCTYPE"))
            next = Doctype(p);
        else if (p + 1 < m_n && m_names.ScanNcName(m_in, p + 1) > p + 1)
            next = StartTag(p);
    }
    m_pos = next != npos ? next : TextBeforeRoot(p);
}

// Text before the root has no element to hold it: it is removed up to the next "<".
std::size_t XmlMenderCore::TextBeforeRoot(std::size_t at)
{
    std::size_t end = m_in.find('<', at + 1);
    if (end == npos)
        end = m_n;
    Drop(at, end);
    const std::uint64_t characters = CountCharacters(at, end);
    Note(XmlMendKind::TextBeforeRoot, at, {}, {}, characters, XmlMendLoss{characters, 0});
    return end;
}

void XmlMenderCore::Content()
{
    std::size_t p = m_pos;
    const char* in = m_in.data();
    while (m_giveUp == XmlGiveUp::None) {
        while (p < m_n && !kTextSpecial[static_cast<unsigned char>(in[p])])
            ++p;
        if (p >= m_n)
            break;
        const auto c = static_cast<unsigned char>(in[p]);
        if (c == '<') {
            p = Markup(p);
            m_textStart = p;
            if (m_phase != Phase::Content)
                break;
        } else if (c == '&') {
            p = Reference(p, 0, m_n);
            m_textStart = p;
        } else if (c == '>') {
            // "]]>" may not stand in text.
            if (p >= m_textStart + 2 && in[p - 1] == ']' && in[p - 2] == ']') {
                Replace(p, p + 1, "&gt;");
                Note(XmlMendKind::CdataEndInText, p - 2);
            }
            ++p;
        } else if (c >= 0x80) {
            p = HighBytes(p, m_n, true);
        } else {
            p = Forbidden(p, m_n, true);
        }
    }
    m_pos = std::min(p, m_n);
}

// What follows the root's end tag: space, comments and processing instructions
// may stay after it; characters XML forbids are removed; anything else is
// content the root's end tag cut off, so the root takes it in again.
void XmlMenderCore::AfterRoot()
{
    std::size_t p = m_pos;
    while (p < m_n && IsXmlSpace(m_in[p]))
        ++p;
    if (p >= m_n) {
        m_pos = p;
        return;
    }
    const auto c = static_cast<unsigned char>(m_in[p]);
    std::size_t next = npos;
    if (IsControl(c)) {
        next = Forbidden(p, m_n, false);
    } else if (c == '<') {
        if (p + 1 < m_n && m_in[p + 1] == '?')
            next = ProcessingInstruction(p);
        else if (StartsWith(m_in, p, "<!--"))
            next = Section(p + 4, m_commentEnd, true);
        else if (p + 1 < m_n && m_in[p + 1] == '/')
            next = EndTag(p);
    }
    if (next != npos) {
        m_pos = next;
        return;
    }
    Reopen(p);
    m_pos = p;
}

void XmlMenderCore::Reopen(std::size_t at)
{
    Flush(at);
    m_out = &m_main;
    if (m_rootSlashAt != npos) {
        // The root was written empty: it opens now and closes at its end.
        m_main.erase(m_rootSlashAt, 1);
        m_rootEnd = "</" + std::string(NameOf(m_open.front())) + ">";
        m_rootSlashAt = npos;
    }
    m_main += m_after;
    m_after.clear();
    m_phase = Phase::Content;
    m_reopened = true;
    m_textStart = at;
    Note(XmlMendKind::ContentAfterRoot, at, NameOf(m_open.front()));
}

void XmlMenderCore::Finish()
{
    Flush(m_n);
    if (m_phase == Phase::AfterRoot) {
        m_main += m_rootEnd;
        m_main += m_after;
        m_after.clear();
        m_out = &m_main;
    } else {
        while (!m_open.empty()) {
            const std::string_view name = NameOf(m_open.back());
            if (m_open.size() == 1 && m_reopened) {
                // The root took in what followed its end tag, which now comes last.
                Put(m_rootEnd);
            } else {
                Put("</");
                Put(name);
                Put(">");
                Note(XmlMendKind::OpenAtEnd, m_n, name);
            }
            Pop();
        }
    }
    if (!m_namespaces.RootDeclarations().empty() && m_rootDeclarationsAt != npos) {
        std::string declarations;
        for (const auto& [prefix, name] : m_namespaces.RootDeclarations())
            declarations += " xmlns:" + std::string(prefix) + "=\"" + name + "\"";
        m_main.insert(m_rootDeclarationsAt, declarations);
    }
}

// Bytes beyond ASCII: a valid UTF-8 sequence of a character XML allows is kept;
// U+FFFE and U+FFFF are forbidden; a run of bytes that are no UTF-8 is read as
// Windows-1252. In a declared single-byte encoding, every byte is read in it.
std::size_t XmlMenderCore::HighBytes(std::size_t at, std::size_t limit, bool inText)
{
    if (m_encoding != Encoding::Utf8) {
        std::size_t end = at;
        std::string text;
        for (; end < limit && static_cast<unsigned char>(m_in[end]) >= 0x80; ++end) {
            const auto byte = static_cast<unsigned char>(m_in[end]);
            AppendUtf8(text, m_encoding == Encoding::Latin1 ? byte : Windows1252Character(byte));
        }
        Replace(at, end, text);
        return end;
    }
    char32_t character = 0;
    const std::size_t length = DecodeUtf8(m_in.substr(0, limit), at, character);
    if (length != 0)
        return IsXmlChar(character) ? at + length : Forbidden(at, limit, inText);
    std::size_t end = at;
    std::string text;
    while (end < limit && static_cast<unsigned char>(m_in[end]) >= 0x80 &&
           DecodeUtf8(m_in.substr(0, limit), end, character) == 0) {
        AppendUtf8(text, Windows1252Character(static_cast<unsigned char>(m_in[end])));
        ++end;
    }
    Replace(at, end, text);
    Note(XmlMendKind::NotUtf8, at, text, {}, end - at);
    return end;
}

// A run of characters XML forbids: controls, and U+FFFE and U+FFFF.
std::size_t XmlMenderCore::Forbidden(std::size_t at, std::size_t limit, bool inText)
{
    std::size_t end = at;
    char32_t first = 0;
    for (;;) {
        if (end >= limit)
            break;
        const auto c = static_cast<unsigned char>(m_in[end]);
        char32_t character = c;
        std::size_t length = 1;
        if (c >= 0x80) {
            if (m_encoding != Encoding::Utf8)
                break;
            length = DecodeUtf8(m_in.substr(0, limit), end, character);
            if (length == 0 || IsXmlChar(character))
                break;
        } else if (!IsControl(c)) {
            break;
        }
        if (end == at)
            first = character;
        end += length;
    }
    Drop(at, end);
    const std::uint64_t characters = CountCharacters(at, end);
    Note(XmlMendKind::ForbiddenCharacters, at, CharacterName(first), {}, characters,
         XmlMendLoss{inText ? characters : 0, 0});
    return end;
}

// A reference at "&": kept when XML defines it (a declared entity, or a
// character it allows); otherwise the smallest change that keeps its text.
// quote is the value's delimiter, or 0 in text.
std::size_t XmlMenderCore::Reference(std::size_t at, char quote, std::size_t limit)
{
    std::size_t p = at + 1;
    if (p < limit && m_in[p] == '#') {
        ++p;
        const bool hex = p < limit && m_in[p] == 'x';
        if (hex)
            ++p;
        const std::size_t digits = p;
        std::uint32_t value = 0;
        for (; p < limit; ++p) {
            const char c = m_in[p];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                break;
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
        }
        if (p > digits && p < limit && m_in[p] == ';') {
            if (IsXmlChar(value))
                return p + 1;
            Drop(at, p + 1);
            Note(XmlMendKind::ForbiddenReference, at, m_in.substr(at, p + 1 - at), {}, 1,
                 XmlMendLoss{quote == 0 ? 1u : 0u, 0});
            return p + 1;
        }
    } else {
        const std::size_t nameEnd = m_names.ScanNcName(m_in.substr(0, limit), p);
        if (nameEnd > p && nameEnd < limit && m_in[nameEnd] == ';') {
            const std::string_view name = m_in.substr(p, nameEnd - p);
            if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos" || m_anyEntity ||
                std::find(m_entities.begin(), m_entities.end(), name) != m_entities.end())
                return nameEnd + 1;
            const std::string_view reference = m_in.substr(at, nameEnd + 1 - at);
            if (const std::optional<std::string_view> text = HtmlEntityText(name)) {
                const std::string_view escaped = EscapedMarkupCharacter(*text);
                Replace(at, nameEnd + 1, quote == 0 && escaped == "&quot;" ? *text : escaped);
                Note(XmlMendKind::HtmlEntity, at, reference, *text);
                return nameEnd + 1;
            }
            Replace(at, at + 1, "&amp;");
            Note(XmlMendKind::UndefinedEntity, at, reference);
            return at + 1;
        }
    }
    Replace(at, at + 1, "&amp;");
    Note(XmlMendKind::BareAmpersand, at);
    return at + 1;
}

std::size_t XmlMenderCore::EscapeLessThan(std::size_t at)
{
    Replace(at, at + 1, "&lt;");
    Note(XmlMendKind::BareLessThan, at);
    return at + 1;
}

// Markup at "<" inside the root; a "<" that begins none is text.
std::size_t XmlMenderCore::Markup(std::size_t at)
{
    std::size_t next = npos;
    const char c = at + 1 < m_n ? m_in[at + 1] : '\0';
    if (c == '/')
        next = EndTag(at);
    else if (c == '?')
        next = ProcessingInstruction(at);
    else if (StartsWith(m_in, at, "<!--"))
        next = Section(at + 4, m_commentEnd, true);
    else if (StartsWith(m_in, at, "<![CDATA["))
        next = Section(at + 9, m_cdataEnd, false);
    else
        next = StartTag(at);
    return next != npos ? next : EscapeLessThan(at);
}

// Characters of a comment, a section or an instruction: forbidden ones removed,
// bytes that are no UTF-8 read as Windows-1252; in a comment, "--" is spaced.
void XmlMenderCore::CleanRun(std::size_t from, std::size_t to, bool comment, bool inText)
{
    bool spaced = false;
    for (std::size_t p = from; p < to && m_giveUp == XmlGiveUp::None;) {
        const auto c = static_cast<unsigned char>(m_in[p]);
        if (c >= 0x80) {
            p = HighBytes(p, to, inText);
        } else if (IsControl(c)) {
            p = Forbidden(p, to, inText);
        } else if (comment && c == '-' && (p + 1 == to || m_in[p + 1] == '-')) {
            Insert(p + 1, " ");
            if (!spaced)
                Note(XmlMendKind::BadComment, p);
            spaced = true;
            ++p;
        } else {
            ++p;
        }
    }
}

// A comment's or a character data section's characters, from from to its end
// mark, made sound; after the mark, or npos when there is none.
std::size_t XmlMenderCore::Section(std::size_t from, Finder& closing, bool comment)
{
    const std::size_t end = Find(closing, from);
    if (end == npos)
        return npos;
    CleanRun(from, end, comment, !comment);
    return end + closing.needle.size();
}

// "<?target ...?>" that ends before the next "<". A declaration here is one
// too many (or out of place) and goes.
std::size_t XmlMenderCore::ProcessingInstruction(std::size_t at)
{
    const std::size_t target = at + 2;
    const std::size_t targetEnd = m_names.ScanNcName(m_in, target);
    if (targetEnd == target || targetEnd >= m_n || !(IsXmlSpace(m_in[targetEnd]) || m_in[targetEnd] == '?'))
        return npos;
    const std::size_t end = Find(m_piEnd, targetEnd);
    if (end == npos)
        return npos;
    if (std::memchr(m_in.data() + at + 1, '<', end - at - 1) != nullptr)
        return npos;
    if (EqualsIgnoringCase(m_in.substr(target, targetEnd - target), "xml")) {
        Drop(at, end + 2);
        Note(XmlMendKind::MisplacedDeclaration, at);
        return end + 2;
    }
    CleanRun(targetEnd, end, false, false);
    return end + 2;
}

// A document type before the root is kept as it stands; the entities it
// declares (or may declare, in an external part) are defined from then on.
std::size_t XmlMenderCore::Doctype(std::size_t at)
{
    enum class Part
    {
        Head,
        Subset,
        Tail,
    };
    Part part = Part::Head;
    char quote = 0;
    std::size_t p = at + 9;
    for (; p < m_n; ++p) {
        const char c = m_in[p];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' && part == Part::Head) {
            part = Part::Subset;
        } else if (c == ']' && part == Part::Subset) {
            part = Part::Tail;
        } else if (c == '>' && part != Part::Subset) {
            break;
        } else if (c == '<' && part != Part::Subset) {
            return npos;
        }
    }
    if (p >= m_n)
        return npos;
    const std::string_view doctype = m_in.substr(at, p + 1 - at);
    const std::string_view head = doctype.substr(0, doctype.find('['));
    m_anyEntity = m_anyEntity || head.find("SYSTEM") != npos || head.find("PUBLIC") != npos;
    for (std::size_t e = doctype.find("<!ENTITY"); e != npos; e = doctype.find("<!ENTITY", e + 1)) {
        const std::size_t nameAt = SkipSpace(doctype, e + 8);
        const std::size_t nameEnd = m_names.ScanNcName(doctype, nameAt);
        if (nameEnd > nameAt)
            m_entities.push_back(doctype.substr(nameAt, nameEnd - nameAt));
    }
    return p + 1;
}

void XmlMenderCore::Push(std::size_t nameAt, std::size_t nameEnd, std::size_t bindingsBefore)
{
    const std::string_view name = m_in.substr(nameAt, nameEnd - nameAt);
    m_open.push_back(
        OpenElement{nameAt, static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(bindingsBefore)});
}

void XmlMenderCore::Pop()
{
    m_namespaces.UnbindTo(m_open.back().bindingsBefore);
    m_open.pop_back();
}

// "</name S? >": closes the element of that name, and before it the elements it
// skipped; one that closes no open element is removed. Characters between the
// name and ">" are removed; an end tag cut by the next "<" or the end is closed
// after its name. The root's end tag is held back.
std::size_t XmlMenderCore::EndTag(std::size_t at)
{
    std::size_t colon = npos;
    const std::size_t nameAt = at + 2;
    const std::size_t nameEnd = ScanQName(nameAt, &colon);
    if (nameEnd == nameAt || (colon != npos && m_in.substr(nameAt, colon - nameAt) == "xmlns"))
        return npos;
    const std::size_t junkAt = SkipSpace(m_in, nameEnd);
    std::size_t close = junkAt;
    while (close < m_n && m_in[close] != '>' && m_in[close] != '<')
        ++close;
    const bool closed = close < m_n && m_in[close] == '>';
    const std::size_t junkEnd = closed ? close : junkAt;
    const std::size_t end = closed ? close + 1 : junkAt;
    const std::string_view name = m_in.substr(nameAt, nameEnd - nameAt);

    // The open element of that name nearest the top. An end tag that matches
    // none costs a look at every open element: at most kMaxOpenElements, once
    // for each of at most kMaxXmlMends mends.
    std::size_t match = 0;
    if (m_phase == Phase::Content) {
        match = m_open.size();
        while (match > 0 && NameOf(m_open[match - 1]) != name)
            --match;
    }
    if (match == 0) {
        Drop(at, end);
        Note(XmlMendKind::StrayEndTag, at, name);
        return end;
    }
    while (m_open.size() > match) {
        const std::string_view skipped = NameOf(m_open.back());
        Insert(at, "</");
        Put(skipped);
        Put(">");
        Note(XmlMendKind::WrongEndTag, at, skipped, name);
        Pop();
    }
    if (junkEnd > junkAt)
        Note(XmlMendKind::JunkInTag, junkAt, {}, {}, CountCharacters(junkAt, junkEnd));
    if (!closed)
        Note(XmlMendKind::UnclosedTag, at, name);
    if (m_open.size() == 1) {
        // The root's end tag waits, with whatever follows it, until the end
        // shows whether anything but space, comments and instructions came after.
        Flush(at);
        if (junkEnd > junkAt || !closed)
            m_rootEnd = "</" + std::string(name) + ">";
        else
            m_rootEnd.assign(m_in.substr(at, end - at));
        m_copyFrom = end;
        m_phase = Phase::AfterRoot;
        m_out = &m_after;
        return end;
    }
    if (junkEnd > junkAt)
        Drop(junkAt, junkEnd);
    if (!closed)
        Insert(junkAt, ">");
    Pop();
    return end;
}
