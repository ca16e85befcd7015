// HTML-subset markup: text preparation, the tokenizer, tags, attributes and the tag table.
#include "richtext/HtmlMarkup.h"

#include <array>
#include <utility>

namespace {

// One named entity and the text that replaces it; both views point at string literals, so the
// table needs no storage of its own.
struct Entity
{
    QStringView m_name;
    QStringView m_text;
};

// Replaced in this order, each over the whole text, so "&amp;lt;" ends as "<<".
constexpr std::array<Entity, 13> kEntities = {{
    {u"&amp;", u"&"},
    {u"&bull;", u"\u2022"},
    {u"&copy;", u"\u00A9"},
    {u"&euro;", u"\u20AC"},
    {u"&gt;", u">"},
    {u"&iquest;", u"\u00BF"},
    {u"&lt;", u"<<"},
    {u"&nbsp;", u" "},
    {u"&para;", u"\u00B6"},
    {u"&pound;", u"\u00A3"},
    {u"&quot;", u"\""},
    {u"&reg;", u"\u00AE"},
    {u"&trade;", u"\u2122"},
}};

using Kind = HtmlTagKind;
using Effect = HtmlTagEffect;

// Searched by exact name in FindHtmlTag. Several names share one group, as "i" and "em" both use
// "italic", and every empty element (rule, break, tab, image, string) has an empty group and no
// effect.
constexpr std::array<HtmlTagInfo, 38> kTags = {{
    {u"b", u"bold", Kind::Container, Effect::Bold},
    {u"i", u"italic", Kind::Container, Effect::Italic},
    {u"em", u"italic", Kind::Container, Effect::Italic},
    {u"u", u"underline", Kind::Container, Effect::Underline},
    {u"s", u"strikeout", Kind::Container, Effect::StrikeOut},
    {u"strike", u"strikeout", Kind::Container, Effect::StrikeOut},
    {u"font", u"font", Kind::Container, Effect::Font},
    {u"left", u"left", Kind::Container, Effect::AlignLeft},
    {u"center", u"center", Kind::Container, Effect::AlignCenter},
    {u"right", u"right", Kind::Container, Effect::AlignRight},
    {u"justify", u"justify", Kind::Container, Effect::AlignJustify},
    {u"baseline", u"baseline", Kind::Container, Effect::AlignBaseline},
    {u"top", u"top", Kind::Container, Effect::AlignTop},
    {u"vcenter", u"vcenter", Kind::Container, Effect::AlignMiddle},
    {u"middle", u"vcenter", Kind::Container, Effect::AlignMiddle},
    // "bottom" shares the group of "vcenter", so "</vcenter>" closes it.
    {u"bottom", u"vcenter", Kind::Container, Effect::AlignBottom},
    {u"body", u"body", Kind::Container, Effect::SheetRule},
    {u"h1", u"h1", Kind::Container, Effect::SheetRule},
    {u"h2", u"h2", Kind::Container, Effect::SheetRule},
    {u"h3", u"h3", Kind::Container, Effect::SheetRule},
    {u"h4", u"h4", Kind::Container, Effect::SheetRule},
    {u"h5", u"h5", Kind::Container, Effect::SheetRule},
    {u"h6", u"h6", Kind::Container, Effect::SheetRule},
    {u"code", u"code", Kind::Container, Effect::SheetRule},
    {u"pre", u"pre", Kind::Container, Effect::SheetRule},
    {u"big", u"big", Kind::Container, Effect::SheetRule},
    {u"small", u"small", Kind::Container, Effect::SheetRule},
    {u"sub", u"sub", Kind::Container, Effect::SheetRule},
    {u"sup", u"sup", Kind::Container, Effect::SheetRule},
    {u"span", u"span", Kind::Container, Effect::Span},
    {u"a", u"link", Kind::Container, Effect::Link},
    {u"hr", u"", Kind::Rule, Effect::None},
    {u"br", u"", Kind::Break, Effect::None},
    {u"t", u"", Kind::Tab, Effect::None},
    {u"bmp", u"", Kind::Image, Effect::None},
    {u"icon", u"", Kind::Image, Effect::None},
    {u"ilst", u"", Kind::Image, Effect::None},
    {u"string", u"", Kind::String, Effect::None},
}};

} // namespace

bool IsNameStart(QChar c)
{
    return c.isLetter() || c.isDigit() || c == u'.';
}

// Stops at the first name start or at text.size(), so callers compare the result with the size to
// detect the end.
qsizetype SkipToNameStart(QStringView text, qsizetype pos)
{
    while (pos < text.size() && !IsNameStart(text[pos]))
        ++pos;
    return pos;
}

// Only the plain space is skipped; tabs and line feeds stop the scan.
qsizetype SkipSpaces(QStringView text, qsizetype pos)
{
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    return pos;
}

qsizetype FindEither(QStringView text, qsizetype pos, QChar a, QChar b)
{
    while (pos < text.size() && text[pos] != a && text[pos] != b)
        ++pos;
    return pos;
}

namespace {

// Numeric character references ("&#60;") carry text from outside: each becomes
// its character, and the characters markup reads ("&", "<", ">", quotes) become
// stand-ins in the private use area that no tag, attribute or entity matches;
// runs and attribute values turn them back.
constexpr char16_t kStandInBase = 0xF700;

bool HasStandIn(char16_t c)
{
    return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'';
}

// Returns the text unchanged when "&#" never occurs. Only decimal references are read; anything
// that does not form a complete reference is copied as written.
QString DecodeNumericReferences(const QString& text)
{
    if (!text.contains(QStringLiteral("&#")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 2 < text.size() && text[i + 1] == u'#') {
            qsizetype end = i + 2;
            char32_t code = 0;
            // At most eight digits are read, since end - i counts the "&" and "#" as well.
            while (end < text.size() && end - i < 10 && text[end].isDigit())
                code = code * 10 + static_cast<char32_t>(text[end++].digitValue());
            // The reference needs its closing ";" inside the text and a value from 1 to 0x10FFFF;
            // zero, a value out of range or a missing ";" leaves it literal.
            if (end > i + 2 && end < text.size() && text[end] == u';' && code != 0 && code <= 0x10FFFF) {
                // A markup character is replaced by a private-use character, so neither the
                // tokenizer nor the attribute reader can take it as syntax; any other code point
                // is appended by fromUcs4, as a surrogate pair above the BMP.
                if (code < 0x80 && HasStandIn(static_cast<char16_t>(code)))
                    out += QChar(static_cast<char16_t>(kStandInBase + code));
                else
                    out += QString::fromUcs4(&code, 1);
                // i moves onto the ";" and the loop's ++i steps past it.
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Rewrites the copy in place, mapping each private-use character back to the markup character it
// encodes; other characters of that range stay as they are.
QString RestoreStandIns(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u >= kStandInBase && u < kStandInBase + 0x80 && HasStandIn(static_cast<char16_t>(u - kStandInBase)))
            c = QChar(static_cast<char16_t>(u - kStandInBase));
    }
    return text;
}

} // namespace

// Named entities go first, so "&amp;#38;" becomes a numeric reference and is then decoded.
// Carriage returns go before the break conversion, so "\r\n" yields a single "<br>".
QString PrepareHtmlText(const QString& text, bool convertBreaks)
{
    QString prepared = text;
    for (const Entity& entity : kEntities)
        prepared.replace(entity.m_name.toString(), entity.m_text.toString());
    prepared = DecodeNumericReferences(prepared);
    prepared.remove(u'\r');
    if (convertBreaks) {
        prepared.replace(u'\n', QStringLiteral("<br>"));
        prepared.replace(u'\t', QStringLiteral("<t>"));
    }
    return prepared;
}

HtmlTokenizer::HtmlTokenizer(QStringView text)
    : m_text(text)
{
}

// m_closePos caches the first ">" found; while pos has not passed it, no new search is made. Once
// no ">" remains, -2 makes every later call false at once.
bool HtmlTokenizer::HasCloseAfter(qsizetype pos)
{
    // Remembers the last search, so a text full of unclosed "<" is read in one pass.
    if (m_closePos == -2)
        return false;
    if (m_closePos < pos) {
        m_closePos = m_text.indexOf(u'>', pos);
        if (m_closePos < 0) {
            m_closePos = -2;
            return false;
        }
    }
    return true;
}

// Gathers literal text into run until a tag starts. When text comes before the tag, the call
// returns the text and leaves m_pos on the "<", so the next call returns the tag. Returns false
// only when nothing is left.
bool HtmlTokenizer::Next(HtmlToken& token)
{
    const qsizetype size = m_text.size();
    QString run;
    while (m_pos < size) {
        if (m_text[m_pos] != u'<') {
            qsizetype next = m_text.indexOf(u'<', m_pos);
            if (next < 0)
                next = size;
            run += m_text.sliced(m_pos, next - m_pos);
            m_pos = next;
            continue;
        }
        if (m_pos + 1 == size) {
            run += u'<'; // a "<" ending the text is literal
            ++m_pos;
            continue;
        }
        // "<<" is an escaped "<" and never opens a tag; this is how the "<<" that PrepareHtmlText
        // makes from "&lt;" ends as a single "<".
        if (m_text[m_pos + 1] == u'<') {
            run += u'<';
            m_pos += 2;
            continue;
        }
        // On success m_closePos holds the first ">" after this "<", and it bounds the tag text
        // below.
        if (!HasCloseAfter(m_pos + 1)) {
            ++m_pos; // an unclosed "<" is dropped and the run goes on
            continue;
        }
        if (!run.isEmpty())
            break; // the tag is read on the next call
        token.m_kind = HtmlToken::Tag;
        token.m_text.clear();
        // The view covers the characters between "<" and ">": "<b>" gives "b", "<>" an empty view.
        token.m_tagText = m_text.sliced(m_pos + 1, m_closePos - m_pos - 1);
        m_pos = m_closePos + 1;
        return true;
    }
    if (run.isEmpty())
        return false;
    token.m_kind = HtmlToken::Text;
    // Private-use characters from numeric references become literal characters only here, after
    // tags have been found.
    token.m_text = RestoreStandIns(std::move(run));
    token.m_tagText = {};
    return true;
}

HtmlTag ReadHtmlTag(QStringView tagText)
{
    HtmlTag tag;
    // The name ends at the first space or "="; for "br=3", m_directValue is "3" and m_attributes
    // begins at the "=", which SkipSpaces does not pass.
    const qsizetype nameEnd = FindEither(tagText, 0, u' ', u'=');
    tag.m_name = tagText.first(nameEnd);
    if (tag.m_name.startsWith(u'/')) {
        tag.m_closing = true;
        tag.m_name = tag.m_name.sliced(1);
    }
    tag.m_attributes = tagText.sliced(SkipSpaces(tagText, nameEnd));
    if (nameEnd < tagText.size() && tagText[nameEnd] == u'=') {
        tag.m_hasDirectValue = true;
        tag.m_directValue = tagText.sliced(nameEnd + 1);
    }
    return tag;
}

// Characters that cannot start a name (quotes, "=", "/") are skipped before each name. A name
// without "=" gets an empty value; "a = 'x y'" gives "a" with "x y"; an unclosed quote takes the
// rest of the text.
HtmlAttributes ReadHtmlAttributes(QStringView text)
{
    HtmlAttributes attributes;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    for (;;) {
        pos = SkipToNameStart(text, pos);
        if (pos == size)
            break;
        const qsizetype nameEnd = FindEither(text, pos, u' ', u'=');
        HtmlAttribute attribute{text.sliced(pos, nameEnd - pos).toString(), {}};
        pos = SkipSpaces(text, nameEnd);
        if (pos < size && text[pos] == u'=') {
            pos = SkipSpaces(text, pos + 1);
            if (pos < size && (text[pos] == u'\'' || text[pos] == u'"')) {
                const QChar quote = text[pos];
                qsizetype close = text.indexOf(quote, pos + 1);
                if (close < 0)
                    close = size;
                attribute.m_value = RestoreStandIns(text.sliced(pos + 1, close - pos - 1).toString());
                // Scanning resumes after the closing quote, or stops at the end when there is
                // none.
                pos = close < size ? close + 1 : size;
            } else {
                // An unquoted value ends at the next space, so it cannot hold spaces but may hold
                // "=" or quotes.
                qsizetype end = text.indexOf(u' ', pos);
                if (end < 0)
                    end = size;
                attribute.m_value = RestoreStandIns(text.sliced(pos, end - pos).toString());
                pos = end;
            }
        }
        // Duplicate names are all kept, in the order written.
        attributes.append(std::move(attribute));
    }
    return attributes;
}

// Linear search; the comparison is case-sensitive, so "B" is not a tag.
const HtmlTagInfo* FindHtmlTag(QStringView name)
{
    for (const HtmlTagInfo& tag : kTags) {
        if (tag.m_name == name)
            return &tag;
    }
    return nullptr;
}

QString ApplyTextTransform(const QString& run, TextTransform transform)
{
    switch (transform) {
    case kTransformUpper: return run.toUpper();
    case kTransformLower: return run.toLower();
    case kTransformCapitalize: {
        QString text = run.toLower();
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Only a space separates words, and only ASCII a to z are raised, so other letters at
            // a word start stay lower case.
            const bool atWordStart = i == 0 || text[i - 1] == u' ';
            if (atWordStart && text[i] >= u'a' && text[i] <= u'z')
                text[i] = QChar(text[i].unicode() - u'a' + u'A');
        }
        return text;
    }
    case kTransformNone: break;
    }
    return run;
}
