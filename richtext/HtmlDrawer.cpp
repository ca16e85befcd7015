// The renderer's public operations: storing and measuring a text, drawing it, and
// the links under the mouse.
#include "richtext/HtmlDrawer.h"

#include "controls/DrawingEffects.h"
#include "controls/SystemColors.h"
#include "richtext/HtmlColors.h"
#include "richtext/HtmlLinks.h"
#include "richtext/HtmlPass.h"
#include "richtext/HtmlStyleSheet.h"

#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Everything a pass uses besides the drawer's own fields: style rules, colour names, drawing
// helper, images, shadow and string loader.
struct CPPHtmlDrawer::Settings
{
    // Starts from the default rules; AddStyleSheet appends to these.
    HtmlStyleSheet m_sheet = HtmlStyleSheet::Default();
    HtmlColorTable m_colors; // system colours read now, as the renderer is made
    CPPDrawManager m_effects;
    // Images, shadow and the string loader reach each pass through the context, not through the
    // read items, so changing them needs no cache reset.
    HtmlImageSources m_images;
    HtmlShadowSettings m_shadow;
    StringLoader m_strings;
};

// The items of the stored text, read again only when something they depend on
// changed: the text, the hovered link (styled "a:hover"), the dpi or the colours.
struct CPPHtmlDrawer::ReadCache
{
    // Starts false so the first pass reads the text whatever the other fields hold.
    bool m_valid = false;
    QString m_text;
    int m_hoveredLink = -2;
    int m_dpi = 96;
    bool m_colorsEnabled = true;
    // Recomputed from m_items each time the items are read, so both always come from the same
    // read.
    std::vector<HtmlItem> m_items;
    std::vector<std::size_t> m_ends;
};

// The disabled colour is taken from the system button shadow colour here, when the drawer is made.
CPPHtmlDrawer::CPPHtmlDrawer()
    : m_disabledColor(GetSysColor(kColorBtnShadow))
    , m_settings(std::make_unique<Settings>())
    , m_read(std::make_unique<ReadCache>())
{
}

CPPHtmlDrawer::~CPPHtmlDrawer() = default;

QSize CPPHtmlDrawer::Measure(QPainter& dc, const QString& text)
{
    const QPaintDevice* device = dc.device();
    // Uses the painter device's vertical logical dpi, or 96 when the painter has no device or
    // reports none.
    return MeasureAt(device != nullptr && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96, text);
}

QSize CPPHtmlDrawer::Measure(const QString& text)
{
    return MeasureAt(96, text);
}

QSize CPPHtmlDrawer::MeasureAt(int dpi, const QString& text)
{
    // Render draws the stored text at the stored dpi, so it shows what the last measure prepared.
    m_dpi = dpi;
    m_text = PrepareHtmlText(text);
    // Tables are cleared on every measure; lines and links only here for empty text, otherwise the
    // pass gets them through the context.
    m_tables.clear();
    if (m_text.isEmpty()) {
        m_lines.clear();
        m_links.clear();
        return QSize(0, 0);
    }
    // Measures with height 0 and the wrap width as width; a wrap width of 0 leaves the width
    // uncapped below.
    QSize size = RunPass(nullptr, QRect(0, 0, m_wrapWidth, 0));
    if (size.width() <= 0 && size.height() <= 0) {
        m_text.clear(); // nothing to draw: the text counts as empty from now on
        size = QSize(0, 0);
    }
    // A pass of 250 by 40 with wrap width 200 gives 200 by 40, returned as 201 by 41; text whose
    // pass has no size returns 1 by 1, but empty prepared text returns 0 by 0.
    if (m_wrapWidth > 0)
        size.setWidth(std::min(size.width(), m_wrapWidth));
    return size + QSize(1, 1);
}

QSize CPPHtmlDrawer::RunPass(QPainter* dc, const QRect& area)
{
    ReadCache& cache = *m_read;
    // Any one difference triggers a full read with fresh options; the disabled colour is passed
    // along but not compared.
    if (!cache.m_valid || cache.m_text != m_text || cache.m_hoveredLink != m_hoveredLink || cache.m_dpi != m_dpi ||
        cache.m_colorsEnabled != m_colorsEnabled) {
        HtmlReadOptions options;
        options.m_dpi = m_dpi;
        options.m_colorsEnabled = m_colorsEnabled;
        options.m_disabledColor = m_disabledColor;
        options.m_hoveredLink = m_hoveredLink;
        cache.m_items = ReadHtmlItems(m_text, m_settings->m_sheet, m_settings->m_colors, options);
        cache.m_ends = MatchHtmlItemEnds(cache.m_items);
        cache.m_text = m_text;
        cache.m_hoveredLink = m_hoveredLink;
        cache.m_dpi = m_dpi;
        cache.m_colorsEnabled = m_colorsEnabled;
        cache.m_valid = true;
    }
    HtmlPassContext context{m_lines,
                            m_links,
                            m_tables,
                            m_blockWrapWidths,
                            m_wrapWidth,
                            m_tabWidth,
                            m_hoveredLink,
                            m_colorsEnabled,
                            m_disabledColor,
                            m_settings->m_images,
                            m_settings->m_shadow,
                            m_settings->m_effects,
                            m_settings->m_strings};
    // Measure and Render run this same pass over the same cached items; a painter selects drawing,
    // its absence measuring only.
    HtmlPass pass(context, cache.m_items, cache.m_ends, dc,
                  dc != nullptr ? HtmlPass::Mode::Draw : HtmlPass::Mode::Measure);
    return pass.Run(area);
}

void CPPHtmlDrawer::Render(QPainter& dc, const QRect& rect)
{
    // Also skips text that MeasureAt cleared because its pass had no size.
    if (m_text.isEmpty())
        return;
    // save and restore keep the transparent background mode, and whatever the pass sets on the
    // painter, from reaching the caller.
    dc.save();
    dc.setBackgroundMode(Qt::TransparentMode);
    RunPass(&dc, rect);
    dc.restore();
}

int CPPHtmlDrawer::LinkAt(const QPoint& point) const
{
    // Returns the first area in list order that contains the point, or -1; the search is linear.
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        if (m_links[i].m_rect.contains(point))
            return static_cast<int>(i);
    }
    return -1;
}

void CPPHtmlDrawer::ActivateLink(int areaIndex)
{
    if (areaIndex < 0 || static_cast<std::size_t>(areaIndex) >= m_links.size())
        return;
    const LinkArea area = m_links[static_cast<std::size_t>(areaIndex)]; // the callback may draw again
    if (area.m_text.isEmpty())
        return;
    // Address links go to OpenHtmlLinkAddress; message links call the callback, with the value
    // stored by SetMessageLinkCallback, only when one is set.
    if (area.m_kind == kLinkAddress)
        (void)OpenHtmlLinkAddress(area.m_text); // a failure ends the activation quietly
    else if (area.m_kind == kLinkMessage && m_messageLink)
        m_messageLink(area.m_text, m_messageLinkValue);
}

bool CPPHtmlDrawer::UpdateCursor(const QPoint& point, QWidget* window)
{
    const int index = LinkAt(point);
    if (index < 0) {
        // The repaint callback fires only when the hovered link changes, so moving within one link
        // repaints nothing.
        if (m_hoveredLink != kNoHoveredLink) {
            m_hoveredLink = kNoHoveredLink;
            if (m_repaint)
                m_repaint(kNoHoveredLink, m_repaintValue);
        }
        if (window != nullptr)
            window->unsetCursor();
        return false;
    }
    // The hovered state keeps the area's link number, not the area index LinkAt returned.
    const LinkArea& area = m_links[static_cast<std::size_t>(index)];
    // Over an area without text the link still counts as hovered for styling, but the cursor stays
    // normal and false is returned.
    const bool overText = !area.m_text.isEmpty();
    if (area.m_link != m_hoveredLink) {
        m_hoveredLink = area.m_link;
        if (m_repaint)
            m_repaint(m_hoveredLink, m_repaintValue);
    }
    if (window != nullptr) {
        if (overText)
            window->setCursor(Qt::PointingHandCursor);
        else
            window->unsetCursor();
    }
    return overText;
}

void CPPHtmlDrawer::SetRepaintCallback(RepaintCallback callback, std::intptr_t value)
{
    m_repaint = std::move(callback);
    // Stored and handed back unchanged on each repaint call.
    m_repaintValue = value;
}

void CPPHtmlDrawer::SetMessageLinkCallback(MessageLinkCallback callback, std::intptr_t value)
{
    m_messageLink = std::move(callback);
    m_messageLinkValue = value;
}

void CPPHtmlDrawer::SetWrapWidth(int pixels)
{
    // Negative widths become 0, which MeasureAt treats as no cap.
    m_wrapWidth = std::max(0, pixels);
}

void CPPHtmlDrawer::SetTabWidth(int pixels)
{
    // Kept at least 1 pixel.
    m_tabWidth = std::max(1, pixels);
}

void CPPHtmlDrawer::EnableColors(bool enabled)
{
    // Part of the read-cache key, so the next pass reads the items again.
    m_colorsEnabled = enabled;
}

void CPPHtmlDrawer::SetImageShadow(int offsetX, int offsetY, int darkness, int blurX, int blurY, bool graded)
{
    HtmlShadowSettings& shadow = m_settings->m_shadow;
    shadow.m_offsetX = offsetX;
    shadow.m_offsetY = offsetY;
    shadow.m_blurX = std::max(0, blurX);
    shadow.m_blurY = std::max(0, blurY);
    shadow.m_graded = graded;
    // Darkness is a percentage clamped to 0..100 and scaled to a grey level: 50 gives
    // lround(127.5) = 128. Offsets stay as given; blurs are clamped to 0 or more.
    const int grey = static_cast<int>(std::lround(255.0 * std::clamp(darkness, 0, 100) / 100.0));
    shadow.m_color = MakeColorRef(grey, grey, grey);
}

void CPPHtmlDrawer::SetImageHandle(std::uint64_t handle, const QImage& image)
{
    // Handle 0 is ignored.
    if (handle != 0)
        m_settings->m_images.m_handles.insert(handle, image);
}

void CPPHtmlDrawer::RemoveImageHandle(std::uint64_t handle)
{
    m_settings->m_images.m_handles.remove(handle);
}

void CPPHtmlDrawer::SetImageList(const QImage& strip, QSize frameSize)
{
    m_settings->m_images.m_imageList = strip;
    m_settings->m_images.m_imageListFrame = frameSize;
}

void CPPHtmlDrawer::SetStringLoader(StringLoader loader)
{
    m_settings->m_strings = std::move(loader);
}

void CPPHtmlDrawer::AddStyleSheet(const QString& text)
{
    m_settings->m_sheet.AddRules(text);
    // The sheet is not among the fields ReadCache compares, so the cache is marked stale here.
    m_read->m_valid = false;
}
