// The style stack and the effects of the container tags.
#include "richtext/HtmlStyleState.h"

#include "richtext/HtmlStyleSheet.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr int kMaxWeight = 900;

// Reads the attributes of a "font" tag in the order written, so a repeated attribute overrides the
// earlier one, and unknown names are skipped. A bare size of 1 to 7 picks from the HTML size
// table. Sizes and colours are read against the values of the font made before this tag, so "em"
// here means the enclosing font's height.
void ApplyFontAttributes(const HtmlAttributes& attributes, TextStyle& style, const HtmlValueContext& values)
{
    for (const HtmlAttribute& attribute : attributes) {
        const QString& name = attribute.m_name;
        const QString& value = attribute.m_value;
        if (name == u"face")
            style.m_face = value;
        else if (name == u"size")
            style.m_size = ReadSizeValue(value, style.m_size, values, SizeKind::HtmlSizes);
        else if (name == u"color")
            style.m_color = ReadColorValue(value, style.m_color, values);
        else if (name == u"style")
            ApplyFontStyleLetters(value, style);
        else if (name == u"weight")
            style.m_weight = ReadWeightValue(value);
        else if (name == u"bkgnd")
            ApplyBackgroundColor(value, style, values);
    }
}

// The link kind starts as a message with empty text, and each "href" or "msg" attribute overwrites
// both kind and text, so the last one wins. The link is numbered only after its attributes are
// read, and the "a:hover" or "a:link" rule goes on top of them, so a sheet rule can override what
// the tag set.
void ApplyLink(HtmlStyleState& state, const HtmlAttributes& attributes)
{
    TextStyle& style = state.Current();
    style.m_linkKind = kLinkMessage;
    style.m_linkText.clear();
    for (const HtmlAttribute& attribute : attributes) {
        if (attribute.m_name == u"href") {
            style.m_linkKind = kLinkAddress;
            style.m_linkText = attribute.m_value;
        } else if (attribute.m_name == u"msg") {
            style.m_linkKind = kLinkMessage;
            style.m_linkText = attribute.m_value;
        }
    }
    const int link = state.OpenLink();
    state.ApplyRule(state.IsHovered(link) ? u"a:hover" : u"a:link");
}

// Each "class" attribute applies the rule "." plus its whole value; with several class attributes,
// each is applied in order and later rules win.
void ApplySpan(HtmlStyleState& state, const HtmlAttributes& attributes)
{
    for (const HtmlAttribute& attribute : attributes) {
        if (attribute.m_name == u"class")
            state.ApplyRule(QString(u'.' + attribute.m_value));
    }
}

} // namespace

HtmlStyleState::HtmlStyleState(const HtmlStyleSheet& sheet, const HtmlValueContext& values, int hoveredLink,
                               XHeightFunction xHeightOf)
    : m_sheet(sheet)
    , m_values(values)
    , m_hoveredLink(hoveredLink)
    , m_xHeightOf(std::move(xHeightOf))
{
    // Reset runs here so a new state already holds the "body" style and a made font.
    Reset();
}

void HtmlStyleState::Reset()
{
    m_stack.clear();
    m_current = TextStyle();
    m_nextLink = 0;
    m_lastLink = -1;
    MakeFont(); // the rule's "em" and "ex" refer to the font before it
    ApplyRule(u"body");
    // Made again so that the size set by "body" reaches the values that later rules read.
    MakeFont();
}

qsizetype HtmlStyleState::Save(QStringView group)
{
    // The returned depth is the index the saved copy will have, so RestoreSaved(depth) returns to
    // exactly this point.
    const qsizetype depth = m_stack.size();
    // The group is written into the current style before the copy, so the current style keeps
    // carrying it until a later Save replaces it.
    m_current.m_group = group.toString();
    m_stack.append(m_current);
    return depth;
}

void HtmlStyleState::RestoreSaved(qsizetype depth)
{
    // An out-of-range depth is ignored. resize(depth) also drops the copy being restored: with
    // saves at depths 0, 1 and 2, RestoreSaved(1) makes stack[1] current and leaves one saved
    // style.
    if (depth < 0 || depth >= m_stack.size())
        return;
    m_current = m_stack[depth];
    m_stack.resize(depth);
    MakeFont();
}

bool HtmlStyleState::Close(QStringView group)
{
    // Only the top of the stack is compared. A closing tag whose group lies deeper is ignored
    // rather than unwinding the tags above it.
    if (m_stack.isEmpty() || m_stack.constLast().m_group != group)
        return false;
    m_current = m_stack.takeLast();
    MakeFont();
    return true;
}

void HtmlStyleState::ApplyRule(QStringView selector)
{
    (void)m_sheet.Apply(selector, m_current, m_values);
}

void HtmlStyleState::MakeFont()
{
    m_values.m_fontHeight = m_current.m_size; // the font's cell height is the style's size
    // Without an x-height function, the x-height equals the style's size, the same as the cell
    // height.
    m_values.m_fontXHeight = m_xHeightOf ? m_xHeightOf(m_current) : m_current.m_size;
}

void OpenContainerTag(HtmlStyleState& state, const HtmlTagInfo& tag, QStringView attributeText)
{
    (void)state.Save(tag.m_group);
    TextStyle& style = state.Current();
    switch (tag.m_effect) {
    case HtmlTagEffect::Bold:
        // Bold doubles the weight and caps it at kMaxWeight: 400 becomes 800 and 700 becomes 900.
        // The 64-bit product keeps a large weight from overflowing.
        style.m_weight = static_cast<int>(std::min<std::int64_t>(std::int64_t{style.m_weight} * 2, kMaxWeight));
        break;
    // Toggled rather than set, so nested italic tags turn italic off again; underline and
    // strike-out work the same way.
    case HtmlTagEffect::Italic: style.m_italic = !style.m_italic; break;
    case HtmlTagEffect::Underline: style.m_underline = !style.m_underline; break;
    case HtmlTagEffect::StrikeOut: style.m_strikeOut = !style.m_strikeOut; break;
    case HtmlTagEffect::Font: ApplyFontAttributes(ReadHtmlAttributes(attributeText), style, state.Values()); break;
    case HtmlTagEffect::AlignLeft: style.m_hAlign = kAlignLeft; break;
    case HtmlTagEffect::AlignCenter: style.m_hAlign = kAlignCenter; break;
    case HtmlTagEffect::AlignRight: style.m_hAlign = kAlignRight; break;
    case HtmlTagEffect::AlignJustify: style.m_hAlign = kAlignJustify; break;
    case HtmlTagEffect::AlignBaseline: style.m_vAlign = kAlignBaseline; break;
    case HtmlTagEffect::AlignTop: style.m_vAlign = kAlignTop; break;
    case HtmlTagEffect::AlignMiddle: style.m_vAlign = kAlignMiddle; break;
    case HtmlTagEffect::AlignBottom: style.m_vAlign = kAlignBottom; break;
    case HtmlTagEffect::SheetRule: state.ApplyRule(tag.m_name); break;
    case HtmlTagEffect::Span: ApplySpan(state, ReadHtmlAttributes(attributeText)); break;
    case HtmlTagEffect::Link: ApplyLink(state, ReadHtmlAttributes(attributeText)); break;
    case HtmlTagEffect::None: break;
    }
    // The font is made after the effect so that text and nested tags inside see the new size.
    state.MakeFont();
}

void ApplyFontStyleLetters(QStringView letters, TextStyle& style)
{
    // Letters switch on by default. "b-i" sets bold and clears italic, while "-bi" clears bold and
    // sets italic. An unknown letter also uses up a pending sign.
    bool on = true;
    for (const QChar c : letters) {
        if (c == u'-' || c == u'+') {
            on = c == u'+';
            continue;
        }
        switch (c.unicode()) {
        case u'b': style.m_weight = on ? 700 : 400; break;
        case u'i': style.m_italic = on; break;
        case u'u': style.m_underline = on; break;
        case u's': style.m_strikeOut = on; break;
        case u'o': style.m_overline = on; break;
        default: break;
        }
        on = true; // a sign holds for the letter right after it only
    }
}
