// What a measuring pass of the renderer records for the drawing passes after it:
// the lines of the text, the tables with their grids, and, per drawing pass, the
// areas of the links drawn.
#pragma once

#include "richtext/HtmlMarkup.h"

#include <QRect>
#include <QString>

#include <vector>

struct LineRecord
{
    int m_width = 0;                      // of the line's content
    int m_height = 0;                     // largest ascent plus largest descent
    int m_descent = 0;                    // largest descent of the line's text
    int m_percentWidth = 0;               // sum of the percentages of rules on the line
    HorizontalAlign m_align = kAlignLeft; // in force when content was placed, last one wins
    int m_spaces = 0;                     // in the line's text pieces
    bool m_wrapped = false;               // ended by wrapping, not by a break or the end

    bool operator==(const LineRecord&) const = default;
};

// One drawn piece of a link. The rectangle's edges belong to it.
struct LinkArea
{
    QRect m_rect;
    LinkKind m_kind = kLinkAddress;
    int m_link = 0; // 0 for the first "a" tag of a pass
    QString m_text;
};

constexpr int kCoveredSlot = -1;

struct CellRecord
{
    int m_colSpan = 0; // 1 or more; kCoveredSlot for a slot covered by another cell
    int m_rowSpan = 0;
    int m_contentWidth = 0;
    int m_contentHeight = 0;
    int m_width = 0; // with margins and borders
    int m_height = 0;
    bool m_fixed = false; // an explicit width above 0

    bool operator==(const CellRecord&) const = default;
};

struct TableLayout
{
    std::vector<std::vector<CellRecord>> m_grid; // rows of cells, as many as columns
    std::vector<int> m_columnWidths;
    std::vector<int> m_rowHeights;
    std::vector<bool> m_fixedColumns;
};
