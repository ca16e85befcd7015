// CPPHtmlDrawer: lays out and draws text written in the markup, in two passes. The
// measuring pass finds the size and records lines and tables; the drawing pass walks
// the text again and draws it, recording where its links are.
#pragma once

#include "platform/ColorRef.h"
#include "richtext/HtmlLayout.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

class CPPHtmlDrawer
{
public:
    // Gets the link number (-2 when no link is hovered any more) and the value set
    // with the callback. The owner repaints on it.
    using RepaintCallback = std::function<void(int link, std::intptr_t value)>;
    // Gets the link text of a "message" link and the value set with the callback.
    using MessageLinkCallback = std::function<void(const QString& linkText, std::intptr_t value)>;
    // The program's string resource of that id, or nothing.
    using StringLoader = std::function<std::optional<QString>(int id)>;

    CPPHtmlDrawer();
    virtual ~CPPHtmlDrawer();
    CPPHtmlDrawer(const CPPHtmlDrawer&) = delete;
    CPPHtmlDrawer& operator=(const CPPHtmlDrawer&) = delete;

    // Stores and prepares the text and measures it on the painter's device (its dpi
    // counts for "pt" and the like). Returns the size plus one pixel each way; an
    // empty text, or one that holds nothing to draw, returns 0 by 0 and 1 by 1.
    QSize Measure(QPainter& dc, const QString& text);
    // The same on a 96 dpi surface.
    QSize Measure(const QString& text);

    // Draws the text of the last Measure into the rectangle (logical pixels; the
    // painter may be scaled for a high-density screen). Nothing for an empty text.
    void Render(QPainter& dc, const QRect& rect);

    // Index of the first link area holding the point (edges included), or -1.
    int LinkAt(const QPoint& point) const;
    // Opens the address of an address link or sends the text of a message link.
    void ActivateLink(int areaIndex);
    // True when the point is over a link with a link text. Updates the hovered link
    // (a change sends the repaint callback) and, when a window is given, shows the
    // hand cursor over such a link and the window's own cursor elsewhere.
    bool UpdateCursor(const QPoint& point, QWidget* window = nullptr);

    void SetRepaintCallback(RepaintCallback callback, std::intptr_t value = 0);
    void SetMessageLinkCallback(MessageLinkCallback callback, std::intptr_t value = 0);
    // 0 (the default) never wraps.
    void SetWrapWidth(int pixels);
    int WrapWidth() const { return m_wrapWidth; }
    void SetTabWidth(int pixels);

    // Colours on (default): as the markup says. Off: every colour is the disabled
    // colour, backgrounds stay transparent, images are silhouettes.
    void EnableColors(bool enabled);
    bool ColorsEnabled() const { return m_colorsEnabled; }
    ColorRef DisabledColor() const { return m_disabledColor; }

    // Shadows of images whose style has "s": offset (0 turns them off), blur, how
    // dark (percent) and whether graded (soft) or hard.
    void SetImageShadow(int offsetX = 4, int offsetY = 4, int darkness = 50, int blurX = 7, int blurY = 7,
                        bool graded = true);

    // Images of the "handle" attribute: the caller keeps them registered while the
    // text uses them. An image with a device pixel ratio above 1 is drawn at its
    // logical size and used at full resolution on scaled painters.
    void SetImageHandle(std::uint64_t handle, const QImage& image);
    void RemoveImageHandle(std::uint64_t handle);
    // The strip of "ilst" without a source, cut into frames of that size.
    void SetImageList(const QImage& strip, QSize frameSize);
    void SetStringLoader(StringLoader loader);
    // More style-sheet rules, read after the defaults.
    void AddStyleSheet(const QString& text);

    // What the last passes recorded.
    const std::vector<LineRecord>& Lines() const { return m_lines; }
    const std::vector<LinkArea>& LinkAreas() const { return m_links; }
    const std::vector<TableLayout>& Tables() const { return m_tables; }
    int HoveredLink() const { return m_hoveredLink; }
    const QString& Text() const { return m_text; }

private:
    QSize MeasureAt(int dpi, const QString& text);
    // A pass over the items read for the current text, hovered link and settings.
    QSize RunPass(QPainter* dc, const QRect& area);

    struct Settings;
    struct ReadCache;

    QString m_text; // prepared
    std::vector<LineRecord> m_lines;
    std::vector<LinkArea> m_links;
    std::vector<TableLayout> m_tables;
    std::vector<int> m_blockWrapWidths; // per text block of the measuring pass
    int m_hoveredLink = -2;
    int m_wrapWidth = 0;
    int m_tabWidth = 32;
    int m_dpi = 96;
    bool m_colorsEnabled = true;
    ColorRef m_disabledColor = 0;
    RepaintCallback m_repaint;
    std::intptr_t m_repaintValue = 0;
    MessageLinkCallback m_messageLink;
    std::intptr_t m_messageLinkValue = 0;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<ReadCache> m_read;
};
