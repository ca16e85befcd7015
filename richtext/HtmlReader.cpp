// Reading prepared markup into items: text blocks, tags and tables.
#include "richtext/HtmlReader.h"

#include "richtext/HtmlBlocks.h"
#include "richtext/HtmlStyleSheet.h"

#include <algorithm>
#include <utility>

namespace {

// "br=N" and "t=N": N lines or tab stops; without "=" and a number, one.
int RepeatCount(const HtmlTag& tag, HtmlTagKind kind)
{
    // Starts at one and falls back to one when the direct value, read after its leading spaces, is
    // not a number ReadCNumber accepts. So "br=3" gives 3, "br=x" gives 1, and plain "br" gives 1.
    std::uint32_t count = 1;
    if (tag.m_hasDirectValue && !ReadCNumber(tag.m_directValue.sliced(SkipSpaces(tag.m_directValue, 0)), count))
        count = 1;
    // The cap keeps the cast to int in range: "t=5000" gives 1000. A break may keep a count of 0,
    // but a tab is raised to 1 just below.
    count = std::min<std::uint32_t>(count, kMaxRepeatCount);
    if (kind == HtmlTagKind::Tab && count == 0)
        count = 1; // a tab advances at least one stop
    return static_cast<int>(count);
}

// Walks the prepared text once. It feeds container tags to m_state and appends one item per text
// run, empty element and table boundary to m_items. Each item copies the style current at the
// moment it is emitted, so the order of state changes and emits decides every item's style.
class ItemReader
{
public:
    ItemReader(QStringView text, const HtmlStyleSheet& sheet, const HtmlValueContext& values,
               const HtmlReadOptions& options)
        : m_text(text)
        , m_state(sheet, values, options.m_hoveredLink, options.m_xHeightOf)
    {
    }

    std::vector<HtmlItem> Read()
    {
        // The whole text is read at table depth 0, and the items are moved out, so one reader
        // serves one Read.
        ReadBlocks(0, m_text.size(), 0);
        return std::move(m_items);
    }

private:
    // The returned reference points into m_items and is invalidated by the next emplace_back.
    // Callers fill the item before emitting again. An item styled as a link takes the number of
    // the last link the state opened.
    HtmlItem& Emit(HtmlItemKind kind)
    {
        HtmlItem& item = m_items.emplace_back();
        item.m_kind = kind;
        item.m_style = m_state.Current();
        if (item.m_style.m_linkKind != kLinkNone)
            item.m_link = m_state.LastLink();
        return item;
    }

    // Text and tables one after the other, up to `to`.
    void ReadBlocks(qsizetype from, qsizetype to, int depth)
    {
        // Cutting the text at `to` keeps FindMarkupTag from finding a table past this range, such
        // as past the end of a cell's content. Positions stay absolute because the view still
        // starts at index 0.
        const QStringView text = m_text.first(to);
        qsizetype pos = from;
        while (pos < to) {
            const qsizetype table = FindMarkupTag(text, kTableOpen, pos);
            if (table < 0) {
                ReadTextBlock(pos, to);
                return;
            }
            // Text before the table becomes a block of its own. A table nested past kMaxTableDepth
            // emits nothing, but reading still resumes after its closing tag.
            ReadTextBlock(pos, table);
            const qsizetype end = FindTableEnd(text, table);
            if (depth < kMaxTableDepth)
                ReadTable(table, end, depth + 1);
            pos = end + kTableClose.size();
        }
    }

    void ReadTextBlock(qsizetype from, qsizetype to)
    {
        // An empty range emits nothing and leaves the style untouched.
        if (from >= to)
            return;
        static const HtmlTagInfo& body = *FindHtmlTag(u"body");
        // Opening "body" around each block starts its style from the "body" rule. The tokenizer
        // sees only this block's slice.
        OpenContainerTag(m_state, body, {});
        HtmlTokenizer tokenizer(m_text.sliced(from, to - from));
        HtmlToken token;
        while (tokenizer.Next(token)) {
            // The transform in force at read time is applied here, so later passes see the
            // transformed run.
            if (token.m_kind == HtmlToken::Text)
                Emit(HtmlItemKind::Text).m_text = ApplyTextTransform(token.m_text, m_state.Current().m_textTransform);
            else
                ReadTag(ReadHtmlTag(token.m_tagText));
        }
        // Ignored, like any closing tag, when a tag inside was left open.
        (void)m_state.Close(body.m_group);
    }

    void ReadTag(const HtmlTag& tag)
    {
        // Tags missing from the tag table are dropped, whether opening or closing.
        const HtmlTagInfo* info = FindHtmlTag(tag.m_name);
        if (info == nullptr)
            return;
        // Only containers react to a closing tag; closing a break, tab, rule or image does
        // nothing.
        if (tag.m_closing) {
            if (info->m_kind == HtmlTagKind::Container)
                (void)m_state.Close(info->m_group);
            return;
        }
        switch (info->m_kind) {
        case HtmlTagKind::Container: OpenContainerTag(m_state, *info, tag.m_attributes); break;
        case HtmlTagKind::Break: Emit(HtmlItemKind::Break).m_count = RepeatCount(tag, info->m_kind); break;
        case HtmlTagKind::Tab: Emit(HtmlItemKind::Tab).m_count = RepeatCount(tag, info->m_kind); break;
        case HtmlTagKind::Rule: {
            // The "hr" rule is applied to the item's own copy of the style, after the emit. The
            // state is left unchanged, and without an "hr" rule the copy stays as it was.
            HtmlItem& item = EmitElement(HtmlItemKind::Rule, *info, tag);
            (void)m_state.Sheet().Apply(u"hr", item.m_style, m_state.Values());
            item.m_rule = ReadHorizontalRule(item.m_attributes, item.m_style, m_state.Values());
            break;
        }
        case HtmlTagKind::Image:
        case HtmlTagKind::String: {
            // Images and string resources share one attribute reader and differ only in item kind.
            const auto kind = info->m_kind == HtmlTagKind::Image ? HtmlItemKind::Image : HtmlItemKind::String;
            HtmlItem& item = EmitElement(kind, *info, tag);
            item.m_image = ReadImageAttributes(item.m_attributes, m_state.Values());
            break;
        }
        }
    }

    HtmlItem& EmitElement(HtmlItemKind kind, const HtmlTagInfo& info, const HtmlTag& tag)
    {
        HtmlItem& item = Emit(kind);
        // The stored name is the tag table's entry, not the name as written.
        item.m_tag = info.m_name.toString();
        item.m_attributes = ReadHtmlAttributes(tag.m_attributes);
        return item;
    }

    // Saves the style under the part's group and applies the part's rule and
    // attributes; returns the depth to restore at the part's end.
    qsizetype OpenTablePart(HtmlTablePart part, QStringView name, const HtmlAttributes& attributes)
    {
        // The depth returned lets RestoreSaved undo everything applied since, including what
        // nested parts changed. The rule goes first, so attributes override it, and the font is
        // made from both.
        const qsizetype depth = m_state.Save(name);
        m_state.ApplyRule(name);
        ApplyTableAttributes(part, attributes, m_state.Current(), m_state.Values());
        m_state.MakeFont();
        return depth;
    }

    HtmlItem& EmitTablePart(HtmlItemKind kind, QStringView name, const HtmlAttributes& attributes = {})
    {
        HtmlItem& item = Emit(kind);
        item.m_tag = name.toString();
        item.m_attributes = attributes;
        return item;
    }

    void ReadTable(qsizetype start, qsizetype end, int depth)
    {
        // The grid size is known before anything is emitted. Each row sums its colspans, capped at
        // kMaxTableColumns, and the widest row wins: spans 2 and 3 give 5, four single cells give
        // 4, so columns is 5. Rowspans from rows above are not counted here.
        const HtmlTableScan scan = ScanTable(m_text, start, end);
        int columns = 0;
        for (const HtmlRowScan& row : scan.m_rows) {
            int rowColumns = 0;
            for (const HtmlCellScan& cell : row.m_cells)
                rowColumns = std::min(rowColumns + ReadCellSpan(cell.m_attributes).m_colSpan, kMaxTableColumns);
            columns = std::max(columns, rowColumns);
        }
        const int rows = static_cast<int>(scan.m_rows.size());

        const qsizetype tableDepth = OpenTablePart(HtmlTablePart::Table, u"table", scan.m_attributes);
        HtmlItem& tableStart = EmitTablePart(HtmlItemKind::TableStart, u"table", scan.m_attributes);
        // TableStart carries the grid size ahead of its rows, so a pass can size per-row and
        // per-column data up front.
        tableStart.m_grid.m_rows = rows;
        tableStart.m_grid.m_columns = columns;

        // Slots covered by cells placed so far, row by row.
        std::vector<std::vector<bool>> covered(static_cast<std::size_t>(rows),
                                               std::vector<bool>(static_cast<std::size_t>(columns)));
        for (int r = 0; r < rows; ++r) {
            const HtmlRowScan& row = scan.m_rows[r];
            const qsizetype rowDepth = OpenTablePart(HtmlTablePart::Row, u"tr", row.m_attributes);
            EmitTablePart(HtmlItemKind::RowStart, u"tr", row.m_attributes).m_grid.m_row = r;
            int column = 0;
            for (const HtmlCellScan& cell : row.m_cells) {
                auto& rowSlots = covered[static_cast<std::size_t>(r)];
                // Slots taken by rowspans from earlier rows are skipped. If the cell at row 0,
                // column 0 spans two rows, the first cell of row 1 lands in column 1.
                while (column < columns && rowSlots[static_cast<std::size_t>(column)])
                    ++column;
                if (column >= columns)
                    break; // no free slot is left in this row for the remaining cells
                HtmlGridPlace place = Place(covered, r, column, ReadCellSpan(cell.m_attributes));
                place.m_rows = rows;
                place.m_columns = columns;
                ReadCell(cell, place, depth);
                // The column advances by the span after it is cut to the grid, not by the span as
                // written.
                column += place.m_colSpan;
            }
            // The row's style is restored before RowEnd is emitted, so the end item carries the
            // restored style.
            m_state.RestoreSaved(rowDepth);
            EmitTablePart(HtmlItemKind::RowEnd, u"tr").m_grid.m_row = r;
        }
        m_state.RestoreSaved(tableDepth);
        EmitTablePart(HtmlItemKind::TableEnd, u"table");
    }

    static HtmlGridPlace Place(std::vector<std::vector<bool>>& covered, int row, int column, HtmlCellSpan span)
    {
        HtmlGridPlace place;
        place.m_row = row;
        place.m_column = column;
        // Spans are cut to what remains of the grid: a rowspan of 5 starting at row 3 of a 4-row
        // table becomes 1. covered[0] exists because Place runs only after a free column was found
        // in a row.
        place.m_rowSpan = std::min(span.m_rowSpan, static_cast<int>(covered.size()) - row);
        place.m_colSpan = std::min(span.m_colSpan, static_cast<int>(covered[0].size()) - column);
        for (int r = row; r < row + place.m_rowSpan; ++r) {
            for (int c = column; c < column + place.m_colSpan; ++c)
                covered[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = true;
        }
        return place;
    }

    void ReadCell(const HtmlCellScan& cell, const HtmlGridPlace& place, int depth)
    {
        // The cell's content is read with the table's depth, and ReadBlocks adds one for each
        // table inside. Cell nesting therefore counts toward kMaxTableDepth.
        const qsizetype cellDepth = OpenTablePart(HtmlTablePart::Cell, u"td", cell.m_attributes);
        EmitTablePart(HtmlItemKind::CellStart, u"td", cell.m_attributes).m_grid = place;
        ReadBlocks(cell.m_contentFrom, cell.m_contentTo, depth);
        m_state.RestoreSaved(cellDepth);
        // CellEnd repeats the place, so a pass at the end of a cell knows which slot it filled.
        EmitTablePart(HtmlItemKind::CellEnd, u"td").m_grid = place;
    }

    QStringView m_text;
    HtmlStyleState m_state;
    std::vector<HtmlItem> m_items;
};

} // namespace

std::vector<HtmlItem> ReadHtmlItems(QStringView preparedText, const HtmlStyleSheet& sheet, const HtmlColorTable& colors,
                                    const HtmlReadOptions& options)
{
    // The value context is built from the options. colors is referenced by address, and the reader
    // lives only for this call.
    HtmlValueContext values;
    values.m_dpi = options.m_dpi;
    values.m_colors = &colors;
    values.m_colorsEnabled = options.m_colorsEnabled;
    values.m_disabledColor = options.m_disabledColor;
    return ItemReader(preparedText, sheet, values, options).Read();
}
