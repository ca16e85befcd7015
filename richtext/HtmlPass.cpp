// The text flow of a pass: lines, wrapping, alignment, justification, vertical
// placement, tabs, rules, strings and images, and the link areas of drawn pieces.
#include "richtext/HtmlPass.h"

#include "controls/ColorConversion.h"

#include <QPainter>

#include <algorithm>

namespace {

// A line may be cut after any of these; the space is one of them.
constexpr QStringView kBreakCharacters = u" -.,!:;)}]?";

QString TrimEnd(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.first(end);
}

QString TrimStart(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == u' ')
        ++start;
    return text.sliced(start);
}

// Rounds toward negative infinity where "/" truncates: FloorDiv(-3, 4) is -1, while -3 / 4 is 0.
int FloorDiv(int a, int b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

// State of one text block while its lines are placed; measuring fills the line records, and
// drawing reads them back in the same order.
struct HtmlPass::Flow
{
    Area m_area;
    // The wrap width is recorded per block when measuring and reused when drawing, so both passes
    // break lines at the same places.
    int m_wrapWidth = 0; // 0: this block never wraps
    int m_penX = 0;
    int m_penY = 0;
    int m_lineStart = 0;
    int m_blockWidth = 0;
    std::size_t m_firstLine = 0; // of this block in the line records
    // Measuring: the open line.
    std::size_t m_line = 0;
    int m_ascent = 0;
    int m_descent = 0;
    // Line height asked for by rules, used when text and images on the line are lower.
    int m_minHeight = 0;
    // Drawing: the line's record and its justification.
    LineRecord m_record;
    int m_justifyExtra = 0;
    int m_justifySpaces = 0;
    // Counts the spaces drawn so far on the line across all its pieces, so the extra pixels are
    // shared over the whole line.
    int m_spaceIndex = 0;

    bool LineEmpty() const { return m_penX == m_lineStart; }
};

// Two stacks pair each TableStart with its TableEnd and each CellStart with its CellEnd, innermost
// first. An unmatched start, like every other item, keeps items.size().
std::vector<std::size_t> MatchHtmlItemEnds(const std::vector<HtmlItem>& items)
{
    std::vector<std::size_t> ends(items.size(), items.size());
    std::vector<std::size_t> tables;
    std::vector<std::size_t> cells;
    for (std::size_t i = 0; i < items.size(); ++i) {
        switch (items[i].m_kind) {
        case HtmlItemKind::TableStart: tables.push_back(i); break;
        case HtmlItemKind::TableEnd:
            if (!tables.empty()) {
                ends[tables.back()] = i;
                tables.pop_back();
            }
            break;
        case HtmlItemKind::CellStart: cells.push_back(i); break;
        case HtmlItemKind::CellEnd:
            if (!cells.empty()) {
                ends[cells.back()] = i;
                cells.pop_back();
            }
            break;
        default: break;
        }
    }
    return ends;
}

// Without a painter the pass can only measure, whatever mode is asked for.
HtmlPass::HtmlPass(HtmlPassContext& context, const std::vector<HtmlItem>& items, const std::vector<std::size_t>& ends,
                   QPainter* dc, Mode mode)
    : m_context(context)
    , m_items(items)
    , m_ends(ends)
    , m_dc(dc)
    , m_mode(dc == nullptr ? Mode::Measure : mode)
{
}

// Link areas are rebuilt on every pass; line, wrap-width and table records are cleared only when
// measuring, because drawing reads the ones measuring left. The indices restart so records are
// read in the order they were written.
QSize HtmlPass::Run(const QRect& area)
{
    m_context.m_links.clear();
    if (!Drawing()) {
        m_context.m_lines.clear();
        m_context.m_blockWrapWidths.clear();
        m_context.m_tables.clear();
    }
    m_lineIndex = 0;
    m_tableIndex = 0;
    m_blockIndex = 0;
    return Blocks(0, m_items.size(), Area{area.left(), area.top(), area.left() + area.width()});
}

// Splits the items into tables and runs of other items, stacking each block below the one before;
// the width is that of the widest block, the height their sum.
QSize HtmlPass::Blocks(std::size_t from, std::size_t to, const Area& area)
{
    int width = 0;
    int y = area.m_top;
    std::size_t i = from;
    while (i < to) {
        QSize size;
        const Area blockArea{area.m_left, y, area.m_right};
        if (m_items[i].m_kind == HtmlItemKind::TableStart) {
            size = Table(i, blockArea);
            // An unmatched TableStart ends at items.size(), and std::min keeps the next index
            // within to + 1.
            i = std::min(m_ends[i], to) + 1;
        } else {
            std::size_t j = i;
            while (j < to && m_items[j].m_kind != HtmlItemKind::TableStart)
                ++j;
            size = TextBlock(i, j, blockArea);
            i = j;
        }
        width = std::max(width, size.width());
        y += size.height();
    }
    return QSize(width, y - area.m_top);
}

QSize HtmlPass::TextBlock(std::size_t from, std::size_t to, const Area& area)
{
    Flow flow;
    flow.m_area = area;
    flow.m_penY = area.m_top;
    if (Drawing()) {
        const auto& widths = m_context.m_blockWrapWidths;
        flow.m_wrapWidth = m_blockIndex < widths.size() ? widths[m_blockIndex] : area.Width();
    } else {
        flow.m_wrapWidth = area.Width();
        m_context.m_blockWrapWidths.push_back(flow.m_wrapWidth);
    }
    ++m_blockIndex;
    flow.m_firstLine = m_context.m_lines.size();
    // The line starts with the first item's alignment; while measuring, each piece, rule or image
    // placed overwrites it, so the last one wins.
    StartLine(flow, m_items[from].m_style.m_hAlign);

    for (std::size_t i = from; i < to; ++i) {
        const HtmlItem& item = m_items[i];
        // A piece before a break or the end of the block is the last of its line.
        const bool beforeBreak = i + 1 == to || m_items[i + 1].m_kind == HtmlItemKind::Break;
        switch (item.m_kind) {
        case HtmlItemKind::Text: PlaceText(flow, item, item.m_text, true, beforeBreak); break;
        case HtmlItemKind::Break: EndLine(flow, item.m_count, false, item.m_style); break;
        case HtmlItemKind::Tab: PlaceTab(flow, item.m_count); break;
        case HtmlItemKind::Rule: PlaceRule(flow, item); break;
        case HtmlItemKind::String:
            if (m_context.m_strings) {
                // A nonzero m_idres wins over m_iddll; without the callback or a returned text
                // nothing is placed.
                const int id = item.m_image.m_idres != 0 ? item.m_image.m_idres : item.m_image.m_iddll;
                if (const std::optional<QString> text = m_context.m_strings(id))
                    PlaceText(flow, item, *text, false, beforeBreak);
            }
            break;
        case HtmlItemKind::Image: PlaceImage(flow, item); break;
        default: break;
        }
    }
    // Every line started is either closed or dropped, so both passes see the same line count;
    // measuring pops the empty last record, and drawing steps m_lineIndex back over it. "a<br>"
    // gives one line, as the line opened by the break is dropped.
    if (!flow.LineEmpty()) {
        EndLine(flow, 1, false, m_items[to - 1].m_style, false);
    } else if (Drawing()) {
        --m_lineIndex; // the line started last holds nothing, in both passes
    } else {
        m_context.m_lines.pop_back();
    }

    int width = flow.m_blockWidth;
    if (!Drawing()) {
        // A rule as wide as a share of the block makes the block wider.
        for (std::size_t l = flow.m_firstLine; l < m_context.m_lines.size(); ++l) {
            const LineRecord& line = m_context.m_lines[l];
            if (line.m_percentWidth > 0)
                width = std::max<int>(
                    width, line.m_width + static_cast<int>(qint64{line.m_percentWidth} * flow.m_blockWidth / 100));
        }
    }
    return QSize(width, flow.m_penY - area.m_top);
}

void HtmlPass::StartLine(Flow& flow, HorizontalAlign align)
{
    const int areaWidth = flow.m_area.Width();
    if (!Drawing()) {
        LineRecord line;
        line.m_align = align;
        flow.m_line = m_context.m_lines.size();
        m_context.m_lines.push_back(line);
        flow.m_ascent = flow.m_descent = flow.m_minHeight = 0;
        flow.m_penX = flow.m_lineStart = flow.m_area.m_left;
        return;
    }
    const auto& lines = m_context.m_lines;
    flow.m_record = m_lineIndex < lines.size() ? lines[m_lineIndex] : LineRecord();
    ++m_lineIndex;
    flow.m_record.m_width += static_cast<int>(qint64{flow.m_record.m_percentWidth} * areaWidth / 100);
    int x = flow.m_area.m_left;
    if (flow.m_record.m_align == kAlignCenter)
        x += (areaWidth - flow.m_record.m_width) / 2;
    else if (flow.m_record.m_align == kAlignRight)
        x += areaWidth - flow.m_record.m_width;
    flow.m_penX = flow.m_lineStart = x;
    flow.m_justifyExtra = flow.m_justifySpaces = flow.m_spaceIndex = 0;
    // Only wrapped lines are justified, so a line ended by a break or by the block stays at the
    // left; the free width is shared over the recorded spaces.
    if (flow.m_record.m_align == kAlignJustify && flow.m_record.m_wrapped && flow.m_record.m_spaces > 0) {
        flow.m_justifyExtra = std::max(0, areaWidth - flow.m_record.m_width);
        flow.m_justifySpaces = flow.m_record.m_spaces;
    }
}

// count is how many line heights to advance, as for a break with a count.
void HtmlPass::EndLine(Flow& flow, int count, bool wrapped, const TextStyle& style, bool startNext)
{
    const HtmlFont& font = HtmlFontFor(style);
    if (!Drawing()) {
        LineRecord& line = m_context.m_lines[flow.m_line];
        // Ascent plus descent, at least a rule's minimum; with neither, the font of the given
        // style sets the height.
        int height = std::max(flow.m_ascent + flow.m_descent, flow.m_minHeight);
        if (height == 0)
            height = font.m_height;
        line.m_height = height;
        line.m_descent = flow.m_descent;
        line.m_width = flow.m_penX - flow.m_area.m_left;
        line.m_wrapped = wrapped;
        flow.m_blockWidth = std::max(flow.m_blockWidth, line.m_width);
        flow.m_penY += height * count;
    } else {
        // Drawing advances by the recorded height, so its lines land where measuring put them.
        flow.m_penY += flow.m_record.m_height * count;
    }
    if (startNext)
        StartLine(flow, style.m_hAlign);
}

// Cuts the run into pieces, ending the line after each piece but the last. Wrapping needs mayWrap,
// a nonzero context wrap width and block wrap width, and the rest overflowing.
void HtmlPass::PlaceText(Flow& flow, const HtmlItem& item, const QString& run, bool mayWrap, bool lastOfLine)
{
    const HtmlFont& font = HtmlFontFor(item.m_style);
    QString rest = run;
    while (!rest.isEmpty()) {
        QString piece = rest;
        QString after;
        const int right = flow.m_area.m_left + flow.m_wrapWidth;
        if (mayWrap && m_context.m_wrapWidth > 0 && flow.m_wrapWidth != 0 && flow.m_penX + font.Width(rest) > right) {
            const int free = right - flow.m_penX;
            // The last break character with the text before it fitting.
            qsizetype cut = -1;
            // Starts at 1 so the first piece is never empty; the prefix before the break character
            // is measured, and the first one that no longer fits ends the search.
            for (qsizetype i = 1; i < rest.size(); ++i) {
                if (!kBreakCharacters.contains(rest[i]))
                    continue;
                if (font.Width(QStringView(rest).first(i)) > free)
                    break;
                cut = i;
            }
            // Example: "one two three" with room for "one two" cuts at the space at index 7; "one
            // two" is placed, and "three" goes to the next line without leading spaces.
            if (cut >= 0) {
                piece = TrimEnd(rest.first(cut + 1));
                after = TrimStart(rest.sliced(cut + 1));
            } else if (flow.LineEmpty()) {
                qsizetype take = 1;
                while (take < rest.size() && font.Width(QStringView(rest).first(take + 1)) <= free)
                    ++take;
                piece = rest.first(take);
                after = rest.sliced(take);
            } else {
                piece.clear();
                after = rest;
            }
        }
        // The piece is last of its line when text follows on a new line or the item ends its line.
        PlacePiece(flow, item, font, piece, !after.isEmpty() || lastOfLine);
        rest = after;
        if (!rest.isEmpty())
            EndLine(flow, 1, true, item.m_style);
    }
}

// Measuring adds the piece's width, spaces and font metrics to the open line; drawing paints it at
// the pen and advances by its width plus any justification extra. Trailing spaces of a last piece
// are dropped only when drawing.
void HtmlPass::PlacePiece(Flow& flow, const HtmlItem& item, const HtmlFont& font, QString piece, bool lastOfLine)
{
    if (piece.isEmpty())
        return;
    const TextStyle& style = item.m_style;
    if (!Drawing()) {
        LineRecord& line = m_context.m_lines[flow.m_line];
        line.m_align = style.m_hAlign;
        line.m_spaces += static_cast<int>(piece.count(u' '));
        flow.m_ascent = std::max(flow.m_ascent, font.m_ascent);
        flow.m_descent = std::max(flow.m_descent, font.m_descent);
        flow.m_penX += font.Width(piece);
        return;
    }
    if (font.Width(piece) == 0)
        return;
    if (lastOfLine)
        piece = TrimEnd(piece);
    // Justified: every space of the line gets its share of the free width, the
    // first ones one pixel more until the remainder is used up.
    std::vector<int> spaceExtras;
    int extra = 0;
    if (flow.m_justifySpaces > 0) {
        for (const QChar c : piece) {
            if (c != u' ')
                continue;
            const int k = flow.m_spaceIndex++;
            // Space k gets extra / spaces, plus one for the first extra % spaces of them: 10 spare
            // pixels over 4 spaces give 3, 3, 2, 2. Spaces past the recorded count get none.
            const int share = k < flow.m_justifySpaces ? flow.m_justifyExtra / flow.m_justifySpaces +
                                                             (k < flow.m_justifyExtra % flow.m_justifySpaces ? 1 : 0)
                                                       : 0;
            spaceExtras.push_back(share);
            extra += share;
        }
    }
    const int width = font.Width(piece) + extra;
    const int top = TextTop(flow, font, style.m_vAlign);
    const int x = flow.m_penX;
    // The link area spans the drawn width, justification included, and the font height.
    if (style.m_linkKind != kLinkNone)
        AddLinkArea(item, QRect(x, top, width, font.m_height));
    QPainter& dc = *m_dc;
    if (style.m_bgMode == kBackgroundOpaque)
        dc.fillRect(QRect(x, top, width, font.m_height), ToQColor(style.m_bgColor));
    dc.setFont(font.m_font);
    dc.setPen(ToQColor(style.m_color));
    const int baseline = top + font.m_ascent;
    if (spaceExtras.empty()) {
        dc.drawText(x, baseline, piece);
    } else {
        int pen = x;
        std::size_t space = 0;
        // Justified text is drawn word by word so each space can widen by its own share;
        // consecutive spaces give empty words, each still followed by its widened space.
        const QList<QStringView> words = QStringView(piece).split(u' ');
        for (qsizetype w = 0; w < words.size(); ++w) {
            if (!words[w].isEmpty()) {
                dc.drawText(pen, baseline, words[w].toString());
                pen += font.Width(words[w]);
            }
            if (w + 1 < words.size())
                pen += font.Width(u" ") + spaceExtras[space++];
        }
    }
    // The overline is a bar along the top of the piece, two pixels thick for weights of 700 and
    // up.
    if (style.m_overline)
        dc.fillRect(QRect(x, top, width, style.m_weight >= 700 ? 2 : 1), ToQColor(style.m_color));
    flow.m_penX += width;
}

// Top places the text at the line top, middle centers the font height, bottom puts the baseline on
// the line bottom, and baseline puts it the recorded descent above the bottom.
int HtmlPass::TextTop(const Flow& flow, const HtmlFont& font, VerticalAlign align) const
{
    const int y = flow.m_penY;
    const int lineHeight = flow.m_record.m_height;
    switch (align) {
    case kAlignTop: return y;
    case kAlignMiddle: return y + (lineHeight - font.m_height) / 2;
    case kAlignBottom: return y + lineHeight - font.m_ascent;
    case kAlignBaseline: break;
    }
    return y + lineHeight - font.m_ascent - flow.m_record.m_descent;
}

// The same placements for an image, with its bottom edge taking the baseline's role.
int HtmlPass::ImageTop(const Flow& flow, int imageHeight, VerticalAlign align) const
{
    const int y = flow.m_penY;
    const int lineHeight = flow.m_record.m_height;
    switch (align) {
    case kAlignTop: return y;
    case kAlignMiddle: return y + (lineHeight - imageHeight) / 2;
    case kAlignBottom: return y + lineHeight - imageHeight;
    case kAlignBaseline: break;
    }
    return y + lineHeight - flow.m_record.m_descent - imageHeight;
}

// Tab stops are measured from the area's left edge. An unaligned pen first moves to the next stop,
// which counts as one: with tabs of 40, offset 50 and count 2, the pen goes to 80, then 120.
void HtmlPass::PlaceTab(Flow& flow, int count)
{
    const int tab = std::max(1, m_context.m_tabWidth);
    const int offset = flow.m_penX - flow.m_area.m_left;
    int stops = std::max(1, count);
    if (offset % tab != 0) {
        flow.m_penX = flow.m_area.m_left + (FloorDiv(offset, tab) + 1) * tab;
        --stops;
    }
    flow.m_penX += stops * tab;
}

void HtmlPass::PlaceRule(Flow& flow, const HtmlItem& item)
{
    const HtmlHorizontalRule& rule = item.m_rule;
    const int thickness = std::max(0, rule.m_thickness);
    if (!Drawing()) {
        LineRecord& line = m_context.m_lines[flow.m_line];
        // A rule asks for its thickness plus 8 pixels of line height.
        flow.m_minHeight = std::max(flow.m_minHeight, thickness + 8);
        line.m_align = item.m_style.m_hAlign;
        // While measuring, a percent rule records only its share and one pixel of width; drawing
        // turns the share into pixels of the area width.
        if (rule.m_width.m_percent) {
            line.m_percentWidth += std::max(0, rule.m_width.m_value);
            flow.m_penX += 1;
        } else {
            flow.m_penX += std::max(0, rule.m_width.m_value);
        }
        return;
    }
    const int width = rule.m_width.m_percent
                          ? static_cast<int>(qint64{flow.m_area.Width()} * std::max(0, rule.m_width.m_value) / 100)
                          : std::max(0, rule.m_width.m_value);
    // The rule runs across the middle of the recorded line height.
    const int y = flow.m_penY + flow.m_record.m_height / 2;
    m_context.m_effects.PaintLine(*m_dc, flow.m_penX, y, flow.m_penX + width, y, rule.m_color, kPenSolid, thickness);
    flow.m_penX += width;
}

void HtmlPass::PlaceImage(Flow& flow, const HtmlItem& item)
{
    LoadedHtmlImage image;
    if (!LoadHtmlImage(item.m_tag, item.m_image, m_context.m_images, image))
        return; // nothing is drawn and the pen stays
    const HtmlShadowSettings& shadow = m_context.m_shadow;
    QSize box = image.m_size;
    const unsigned anyEffects = item.m_image.m_effects | item.m_image.m_hotEffects;
    // The box grows by the positive shadow offsets when the normal or the hovered flags ask for a
    // shadow, so hovering never changes the layout.
    if ((anyEffects & kImageEffectShadow) && shadow.IsOn() && !box.isEmpty())
        box += QSize(std::max(0, shadow.m_offsetX), std::max(0, shadow.m_offsetY));
    // An overflowing image starts a new line unless it is first on its line; an image is never
    // split.
    if (m_context.m_wrapWidth > 0 && flow.m_wrapWidth != 0 && !flow.LineEmpty() &&
        flow.m_penX + box.width() > flow.m_area.m_left + flow.m_wrapWidth)
        EndLine(flow, 1, true, item.m_style);
    if (!Drawing()) {
        LineRecord& line = m_context.m_lines[flow.m_line];
        line.m_align = item.m_style.m_hAlign;
        // The whole box height counts as ascent, so the image stands on the baseline.
        flow.m_ascent = std::max(flow.m_ascent, box.height());
        flow.m_penX += box.width();
        return;
    }
    const int top = ImageTop(flow, box.height(), item.m_style.m_vAlign);
    if (item.m_style.m_linkKind != kLinkNone)
        AddLinkArea(item, QRect(QPoint(flow.m_penX, top), box));
    // A negative m_link never counts as hovered, so such items always use their normal effects.
    const bool hovered = item.m_link >= 0 && item.m_link == m_context.m_hoveredLink;
    unsigned flags = hovered ? item.m_image.m_hotEffects : item.m_image.m_effects;
    ColorRef colour = shadow.m_color;
    // With colours disabled, every pixel takes the disabled colour, which also colours the shadow.
    if (!m_context.m_colorsEnabled) {
        flags |= kImageEffectReplace; // a silhouette, keeping its shadow
        colour = m_context.m_disabledColor;
    }
    DrawHtmlImage(*m_dc, m_context.m_effects, image, QPoint(flow.m_penX, top), flags, item.m_image.m_useMask,
                  item.m_image.m_mask, shadow, colour);
    flow.m_penX += box.width();
}

void HtmlPass::AddLinkArea(const HtmlItem& item, const QRect& rect)
{
    LinkArea area;
    area.m_rect = rect;
    area.m_kind = item.m_style.m_linkKind;
    area.m_link = item.m_link;
    area.m_text = item.m_style.m_linkText;
    m_context.m_links.push_back(area);
}
