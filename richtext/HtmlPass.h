// One pass of the renderer over the items of a text: the measuring pass records
// lines and table layouts, the drawing pass reads them back in the same order and
// draws, recording link areas. Both take the same wrapping decisions.
#pragma once

#include "richtext/HtmlFont.h"
#include "richtext/HtmlImages.h"
#include "richtext/HtmlLayout.h"
#include "richtext/HtmlReader.h"

#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// The renderer's records and settings a pass reads and writes.
struct HtmlPassContext
{
    std::vector<LineRecord>& m_lines;
    std::vector<LinkArea>& m_links;
    std::vector<TableLayout>& m_tables;
    std::vector<int>& m_blockWrapWidths; // area width of each text block when measured
    int m_wrapWidth = 0;
    int m_tabWidth = 32;
    int m_hoveredLink = -2;
    bool m_colorsEnabled = true;
    ColorRef m_disabledColor = 0;
    const HtmlImageSources& m_images;
    const HtmlShadowSettings& m_shadow;
    CPPDrawManager& m_effects;
    const std::function<std::optional<QString>(int)>& m_strings;
};

// For every TableStart the index of its TableEnd, for every CellStart its CellEnd.
std::vector<std::size_t> MatchHtmlItemEnds(const std::vector<HtmlItem>& items);

class HtmlPass
{
public:
    enum class Mode
    {
        Measure,
        Draw,
    };

    // dc may be null when measuring.
    HtmlPass(HtmlPassContext& context, const std::vector<HtmlItem>& items, const std::vector<std::size_t>& ends,
             QPainter* dc, Mode mode);

    // Lays out or draws all items in the area (left, top, right); returns the width
    // of the widest block and the height of all blocks.
    QSize Run(const QRect& area);

private:
    struct Area
    {
        int m_left = 0;
        int m_top = 0;
        int m_right = 0;
        int Width() const { return m_right - m_left; }
    };
    struct Flow;

    bool Drawing() const { return m_mode == Mode::Draw; }
    QSize Blocks(std::size_t from, std::size_t to, const Area& area);

    // Text flow (HtmlPass.cpp).
    QSize TextBlock(std::size_t from, std::size_t to, const Area& area);
    void StartLine(Flow& flow, HorizontalAlign align);
    void EndLine(Flow& flow, int count, bool wrapped, const TextStyle& style, bool startNext = true);
    void PlaceText(Flow& flow, const HtmlItem& item, const QString& run, bool mayWrap, bool lastOfLine);
    void PlacePiece(Flow& flow, const HtmlItem& item, const HtmlFont& font, QString piece, bool lastOfLine);
    void PlaceTab(Flow& flow, int count);
    void PlaceRule(Flow& flow, const HtmlItem& item);
    void PlaceImage(Flow& flow, const HtmlItem& item);
    void AddLinkArea(const HtmlItem& item, const QRect& rect);
    int TextTop(const Flow& flow, const HtmlFont& font, VerticalAlign align) const;
    int ImageTop(const Flow& flow, int imageHeight, VerticalAlign align) const;

    // Tables (HtmlTables.cpp).
    QSize Table(std::size_t start, const Area& area);
    QSize MeasureTable(std::size_t start, const Area& area);
    QSize DrawTable(std::size_t start, const Area& area);
    void DrawCell(std::size_t start, const QRect& rect, const CellRecord& record);
    void PaintTableBackground(const TextStyle& style, const QRect& rect);

    HtmlPassContext& m_context;
    const std::vector<HtmlItem>& m_items;
    const std::vector<std::size_t>& m_ends;
    QPainter* m_dc;
    Mode m_mode;
    std::size_t m_lineIndex = 0;
    std::size_t m_tableIndex = 0;
    std::size_t m_blockIndex = 0;
};

// Natural width or height of a table from its column widths or row heights.
int HtmlTableExtent(const std::vector<int>& sizes, const TextStyle& tableStyle);
