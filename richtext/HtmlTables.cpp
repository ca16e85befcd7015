// Tables of a pass: the measuring pass builds each table's grid and finds its
// column widths and row heights; the drawing pass stretches the table to its area
// and draws backgrounds, borders and the cells' content.
#include "richtext/HtmlPass.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <numeric>

namespace {

// The same granularity is passed to the effect painter for table and cell backgrounds.
constexpr int kCellEffectGranularity = 5;

// Pixels a table's border takes on each side; a double border always takes 3.
int BorderExtent(const TextStyle& style)
{
    if (style.m_borderStyle == kBorderNone)
        return 0;
    // A negative width gives no border extent, and a double border ignores the width.
    return style.m_borderStyle == kBorderDouble ? 3 : std::max(0, style.m_borderWidth);
}

// The right or bottom coordinate that puts a frame of that pen width on the last
// pixels of the rectangle: the frame's pen squares reach half a pen past it.
int FrameEdge(int last, int penWidth)
{
    // With pen 2 and last pixel 99, the coordinate becomes 100; with pen 1, it stays 99.
    return last + (penWidth % 2 == 0 ? 1 : 0);
}

// The range is clamped to the vector: sizes {10,20,30} with from 1 and count 5 sum to 50, and a
// start past the end gives 0.
int Sum(const std::vector<int>& sizes, std::size_t from, std::size_t count)
{
    const std::size_t to = std::min(sizes.size(), from + count);
    return from >= to ? 0
                      : std::accumulate(sizes.begin() + static_cast<std::ptrdiff_t>(from),
                                        sizes.begin() + static_cast<std::ptrdiff_t>(to), 0);
}

// The bitmap of "background": "idres:N" from the program's resources or "file:path";
// "iddll" names a module this program never sets, so it gives nothing.
QImage BackgroundImage(const QString& entry)
{
    // Entries of five characters or fewer give no image; this includes "file:" with no path.
    if (entry.size() <= 5)
        return {};
    // The entry is split at the first colon, so a file path may hold further colons.
    const qsizetype colon = entry.indexOf(u':');
    if (colon < 0)
        return {};
    const QString kind = entry.first(colon);
    const QString value = entry.sliced(colon + 1);
    if (kind == u"idres") {
        for (const QString& pattern : {QStringLiteral(":/bitmaps/%1.png"), QStringLiteral(":/bitmaps/%1.bmp")}) {
            // A resource name is trimmed and tried as ".png" first, then ".bmp"; a file path is
            // used as written.
            const QString path = pattern.arg(value.trimmed());
            if (QFile::exists(path))
                return QImage(path);
        }
        return {};
    }
    if (kind == u"file")
        return QImage(value);
    return {};
}

} // namespace

// The extent is the sizes' sum, plus a padding before, between and after them, one pixel between
// neighbours, and a border on both sides. For widths {50,30} with padding 2 and border 1, that is
// 80+6+1+2 = 89. An empty vector gives one padding plus both borders.
int HtmlTableExtent(const std::vector<int>& sizes, const TextStyle& tableStyle)
{
    const int count = static_cast<int>(sizes.size());
    return Sum(sizes, 0, sizes.size()) + (count + 1) * tableStyle.m_padding + std::max(0, count - 1) +
           2 * BorderExtent(tableStyle);
}

QSize HtmlPass::Table(std::size_t start, const Area& area)
{
    // Measuring records a layout for each table in the order met, and drawing consumes those
    // layouts in the same order.
    return Drawing() ? DrawTable(start, area) : MeasureTable(start, area);
}

QSize HtmlPass::MeasureTable(std::size_t start, const Area& area)
{
    const HtmlItem& tableItem = m_items[start];
    const std::size_t end = std::min(m_ends[start], m_items.size());
    const int rows = tableItem.m_grid.m_rows;
    const int columns = tableItem.m_grid.m_columns;
    // This table's layout goes at the end of the context's list. Nested tables, measured by Blocks
    // below, go after it, matching the order DrawTable reads them.
    const std::size_t index = m_context.m_tables.size();
    {
        TableLayout layout;
        layout.m_grid.assign(static_cast<std::size_t>(rows),
                             std::vector<CellRecord>(static_cast<std::size_t>(columns)));
        layout.m_columnWidths.assign(static_cast<std::size_t>(columns), 0);
        layout.m_rowHeights.assign(static_cast<std::size_t>(rows), 0);
        layout.m_fixedColumns.assign(static_cast<std::size_t>(columns), false);
        m_context.m_tables.push_back(std::move(layout)); // before the tables it holds
    }

    for (std::size_t i = start + 1; i < end; ++i) {
        if (m_items[i].m_kind != HtmlItemKind::CellStart)
            continue;
        const HtmlItem& cell = m_items[i];
        const std::size_t cellEnd = std::min(m_ends[i], end);
        const TextStyle& style = cell.m_style;
        const int explicitWidth = std::max(0, style.m_width);
        const int explicitHeight = std::max(0, style.m_height);
        // The content is measured in an area as wide as the cell's explicit width, which is zero
        // when the cell has none.
        const QSize content = Blocks(i + 1, cellEnd, Area{area.m_left, area.m_top, area.m_left + explicitWidth});
        CellRecord record;
        record.m_colSpan = cell.m_grid.m_colSpan;
        record.m_rowSpan = cell.m_grid.m_rowSpan;
        record.m_contentWidth = std::max(explicitWidth, content.width());
        record.m_contentHeight = content.height();
        // Margin and border are counted on both sides, the same inset DrawCell removes.
        const int frame = 2 * (style.m_margin + style.m_borderWidth);
        record.m_width = std::max(record.m_contentWidth, explicitWidth) + frame;
        record.m_height = std::max(record.m_contentHeight, explicitHeight) + frame;
        record.m_fixed = explicitWidth > 0;

        // The grid is looked up again after Blocks, because measuring a nested table pushes onto
        // m_tables and can move its storage.
        auto& grid = m_context.m_tables[index].m_grid;
        const auto& place = cell.m_grid;
        // Every slot the cell spans, clipped to the grid, is reset and marked covered before the
        // cell's own record goes into its top-left slot. A later overlapping cell therefore wipes
        // an earlier record.
        for (int r = place.m_row; r < place.m_row + place.m_rowSpan && r < rows; ++r) {
            for (int c = place.m_column; c < place.m_column + place.m_colSpan && c < columns; ++c) {
                CellRecord& slot = grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                slot = CellRecord();
                slot.m_colSpan = slot.m_rowSpan = kCoveredSlot;
            }
        }
        // A cell placed outside the grid is measured but leaves no record.
        if (place.m_row < rows && place.m_column < columns)
            grid[static_cast<std::size_t>(place.m_row)][static_cast<std::size_t>(place.m_column)] = record;
        // The cell's items are skipped, so cells of nested tables are not read as this table's.
        i = cellEnd;
    }

    TableLayout& layout = m_context.m_tables[index];
    auto& widths = layout.m_columnWidths;
    auto& heights = layout.m_rowHeights;
    // Widths are settled by increasing span: single-column cells set the widths first, and wider
    // cells only add what is missing. Columns of 40 and 30 under a 100-pixel spanning cell get 15
    // each, becoming 55 and 45.
    for (int span = 1; span <= columns; ++span) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const CellRecord& cell = layout.m_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                if (cell.m_colSpan != span)
                    continue;
                const auto first = static_cast<std::size_t>(c);
                const std::size_t last =
                    std::min<std::size_t>(first + static_cast<std::size_t>(span), widths.size()) - 1;
                if (cell.m_fixed) {
                    // Every column a fixed cell spans is marked fixed, even when the cell adds no
                    // width.
                    for (std::size_t k = first; k <= last; ++k)
                        layout.m_fixedColumns[k] = true;
                }
                const int sum = Sum(widths, first, last - first + 1);
                if (sum < cell.m_width) {
                    const int difference = cell.m_width - sum;
                    const int n = static_cast<int>(last - first + 1);
                    for (std::size_t k = first; k <= last; ++k)
                        widths[k] += difference / n;
                    // The remainder of an uneven share goes to the last column: a shortfall of 7
                    // over two columns gives 3 each, plus 1 to the second.
                    widths[last] += difference % n;
                }
            }
        }
    }
    for (int span = 1; span <= rows; ++span) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const CellRecord& cell = layout.m_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                if (cell.m_rowSpan != span)
                    continue;
                const auto first = static_cast<std::size_t>(r);
                const std::size_t last =
                    std::min<std::size_t>(first + static_cast<std::size_t>(span), heights.size()) - 1;
                const int sum = Sum(heights, first, last - first + 1);
                if (sum < cell.m_height) {
                    const int difference = cell.m_height - sum;
                    const int n = static_cast<int>(last - first + 1);
                    for (std::size_t k = first; k <= last; ++k)
                        heights[k] += difference / n;
                    // For heights, the remainder goes to the first row of the span.
                    heights[first] += difference % n;
                }
            }
        }
    }
    return QSize(HtmlTableExtent(widths, tableItem.m_style), HtmlTableExtent(heights, tableItem.m_style));
}

QSize HtmlPass::DrawTable(std::size_t start, const Area& area)
{
    if (m_tableIndex >= m_context.m_tables.size())
        return {}; // drawn without a measuring pass of this text
    // Each drawn table takes the next measured layout, so tables must be drawn in the order they
    // were measured.
    const std::size_t index = m_tableIndex++;
    const HtmlItem& tableItem = m_items[start];
    const TextStyle& style = tableItem.m_style;
    const std::size_t end = std::min(m_ends[start], m_items.size());

    // Widths is a mutable reference: stretching writes into the stored layout.
    std::vector<int>& widths = m_context.m_tables[index].m_columnWidths;
    const std::vector<int>& heights = m_context.m_tables[index].m_rowHeights;
    const std::vector<bool>& fixed = m_context.m_tables[index].m_fixedColumns;
    int width = HtmlTableExtent(widths, style);
    const int height = HtmlTableExtent(heights, style);
    const int areaWidth = area.Width();
    int left = area.m_left;
    if (width < areaWidth) {
        // The free width goes to the columns without an explicit width, in order.
        int loose = static_cast<int>(std::count(fixed.begin(), fixed.end(), false));
        int difference = areaWidth - width;
        for (std::size_t c = 0; c < widths.size() && loose > 0; ++c) {
            if (fixed[c])
                continue;
            // Each free column takes an even share of what remains. With 10 pixels over three
            // columns, they get 3, 3 and 4, so the whole difference is always used up when any
            // column is free.
            const int share = difference / loose--;
            widths[c] += share;
            difference -= share;
            width += share;
        }
        // This is still true only when every column is fixed; then the narrower table is placed by
        // its horizontal alignment, with left as the default.
        if (width < areaWidth) {
            if (style.m_hAlign == kAlignCenter)
                left += (areaWidth - width) / 2;
            else if (style.m_hAlign == kAlignRight)
                left = area.m_right - width;
        }
    }
    const QRect rect(left, area.m_top, width, height);
    PaintTableBackground(style, rect);
    const int border = BorderExtent(style);
    if (border > 0) {
        const bool colours = m_context.m_colorsEnabled;
        // With colours off, both frame colours are the disabled colour.
        const ColorRef light = colours ? style.m_borderColorLight : m_context.m_disabledColor;
        const ColorRef dark = colours ? style.m_borderColorDark : m_context.m_disabledColor;
        const bool isDouble = style.m_borderStyle == kBorderDouble;
        // A double border is drawn with a one-pixel pen, although it takes three pixels.
        const int pen = isDouble ? 1 : style.m_borderWidth;
        m_context.m_effects.PaintFrameLines(*m_dc, rect.left(), rect.top(), FrameEdge(rect.right(), pen),
                                            FrameEdge(rect.bottom(), pen), light, dark, style.m_borderStyle, pen);
    }
    const QRect inner = rect.adjusted(border, border, -border, -border);
    const int padding = style.m_padding;

    for (std::size_t i = start + 1; i < end; ++i) {
        if (m_items[i].m_kind != HtmlItemKind::CellStart)
            continue;
        const auto& place = m_items[i].m_grid;
        const std::size_t cellEnd = std::min(m_ends[i], end);
        const auto& grid = m_context.m_tables[index].m_grid;
        // A cell whose place is outside the measured grid is skipped together with its items.
        if (place.m_row >= static_cast<int>(grid.size()) || place.m_column >= static_cast<int>(widths.size())) {
            i = cellEnd;
            continue;
        }
        const CellRecord record = grid[static_cast<std::size_t>(place.m_row)][static_cast<std::size_t>(place.m_column)];
        const auto column = static_cast<std::size_t>(place.m_column);
        const auto row = static_cast<std::size_t>(place.m_row);
        // A span below 1 counts as 1.
        const auto colSpan = static_cast<std::size_t>(std::max(1, place.m_colSpan));
        const auto rowSpan = static_cast<std::size_t>(std::max(1, place.m_rowSpan));
        // Each column before this one adds its width plus one padding and one pixel of gap. With
        // padding 2 and widths {50,30}, column 1 starts at inner.left() + 2 + 50 + 3.
        const int cellLeft = inner.left() + padding + Sum(widths, 0, column) + static_cast<int>(column) * (padding + 1);
        const int cellTop = inner.top() + padding + Sum(heights, 0, row) + static_cast<int>(row) * (padding + 1);
        // The right and bottom edges are exclusive, hence the minus one when building the
        // inclusive QRect corners.
        const int cellRight = cellLeft + Sum(widths, column, colSpan) + static_cast<int>(colSpan - 1) * (padding + 1);
        const int cellBottom = cellTop + Sum(heights, row, rowSpan) + static_cast<int>(rowSpan - 1) * (padding + 1);
        DrawCell(i, QRect(QPoint(cellLeft, cellTop), QPoint(cellRight - 1, cellBottom - 1)), record);
        i = cellEnd;
    }
    // The returned width includes the offset from centring or right alignment.
    return QSize(left - area.m_left + width, height);
}

void HtmlPass::PaintTableBackground(const TextStyle& style, const QRect& rect)
{
    // Nothing is painted with colours off. A background effect takes precedence over an image, and
    // an image is tiled at its own size.
    if (!m_context.m_colorsEnabled)
        return;
    if (style.m_bgEffect >= 0) {
        m_context.m_effects.PaintBackgroundEffect(*m_dc, rect, style.m_bgEffect, style.m_bgColor, style.m_bgMidColor,
                                                  style.m_bgEndColor, kCellEffectGranularity);
        return;
    }
    const QImage tile = BackgroundImage(style.m_bgImage);
    if (!tile.isNull())
        m_context.m_effects.TileImage(*m_dc, rect.left(), rect.top(), rect.width(), rect.height(), tile, tile.width(),
                                      tile.height());
}

void HtmlPass::DrawCell(std::size_t start, const QRect& rect, const CellRecord& record)
{
    const TextStyle& style = m_items[start].m_style;
    const std::size_t end = std::min(m_ends[start], m_items.size());
    // Cells paint only a background effect, never a background image.
    if (m_context.m_colorsEnabled && style.m_bgEffect >= 0)
        m_context.m_effects.PaintBackgroundEffect(*m_dc, rect, style.m_bgEffect, style.m_bgColor, style.m_bgMidColor,
                                                  style.m_bgEndColor, kCellEffectGranularity);
    if (style.m_borderStyle != kBorderNone) {
        // Sunken: dark on the top and left, light on the bottom and right.
        const bool colours = m_context.m_colorsEnabled;
        const ColorRef light = colours ? style.m_borderColorLight : m_context.m_disabledColor;
        const ColorRef dark = colours ? style.m_borderColorDark : m_context.m_disabledColor;
        // A cell frame always uses a one-pixel pen, whatever its border width.
        m_context.m_effects.PaintFrameLines(*m_dc, rect.left(), rect.top(), rect.right(), rect.bottom(), dark, light,
                                            style.m_borderStyle, 1);
    }
    const int inset = style.m_margin + style.m_borderWidth;
    const QRect content = rect.adjusted(inset, inset, -inset, -inset);
    int top = content.top();
    // Vertical alignment uses the measured content height. Top and baseline leave the content at
    // the top.
    const int free = content.height() - record.m_contentHeight;
    if (style.m_vAlign == kAlignMiddle)
        top += free / 2;
    else if (style.m_vAlign == kAlignBottom)
        top += free;
    Blocks(start + 1, end, Area{content.left(), top, content.left() + content.width()});
}
