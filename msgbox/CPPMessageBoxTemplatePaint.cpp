// Painting the box: the background of every band, effects and separators, is made
// once into a cached image; each paint copies it and draws the texts over it.
#include "msgbox/CPPMessageBoxTemplate.h"

#include "controls/ColorConversion.h"
#include "controls/DrawingEffects.h"
#include "msgbox/MessageBoxSeparator.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

// The message box paints its areas without noise.
constexpr int kAreaGranularity = 0;

// The area's effect over rect; effects are computed at logical size and scaled.
void PaintAreaEffect(CPPDrawManager& effects, QImage& logical, const MessageBoxArea& area, const QRect& rect)
{
    if (area.m_backgroundEffect < 0 || rect.isEmpty())
        return;
    QPainter painter(&logical);
    effects.PaintBackgroundEffect(painter, rect, area.m_backgroundEffect, area.m_startColor, area.m_middleColor,
                                  area.m_endColor, kAreaGranularity);
}

} // namespace

void CPPMessageBoxTemplate::BuildBackground(qreal devicePixelRatio)
{
    const QSize full(m_geometry.m_client.width(), m_geometry.m_client.height() + m_geometry.m_moreInfoHeight);
    QImage logical(full, QImage::Format_RGB32);
    CPPDrawManager effects;

    // 1. The whole box.
    if (m_params.m_messageArea.m_backgroundEffect >= 0)
        PaintAreaEffect(effects, logical, m_params.m_messageArea, QRect(QPoint(0, 0), full));
    else
        logical.fill(ToQColor(GetSysColor(kColorBtnFace)));
    // 2. to 4. The header, control and more-info bands.
    if (m_geometry.m_headerHeight != 0)
        PaintAreaEffect(effects, logical, m_params.m_headerArea, HeaderBand());
    PaintAreaEffect(effects, logical, m_params.m_controlArea, ControlBand());
    if (m_geometry.m_moreInfoHeight != 0)
        PaintAreaEffect(effects, logical, m_params.m_moreInfoArea, MoreInfoBand());

    m_background = QImage(full * devicePixelRatio, QImage::Format_RGB32);
    m_background.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&m_background);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), full), logical);

    // Separators at full resolution, so their lines stay one logical pixel thin and sharp.
    auto separator = [&](const MessageBoxArea& area, int y, const QString& caption) {
        if (area.m_separatorStyle == 0)
            return;
        DrawSeparator(painter, QRect(0, y, full.width(), 1), area.m_separatorStyle, area.m_separatorAlignment, caption,
                      m_font);
    };
    if (m_geometry.m_headerHeight != 0)
        separator(m_params.m_headerArea, HeaderBand().bottom() + 1, m_headerSeparatorText);
    separator(m_params.m_controlArea, ControlBand().top(), m_controlSeparatorText);
    if (m_geometry.m_moreInfoHeight != 0)
        separator(m_params.m_moreInfoArea, MoreInfoBand().top(), m_moreInfoSeparatorText);
}

void CPPMessageBoxTemplate::PaintTexts(QPainter& painter)
{
    const int inset = kTextMarginX;
    if (m_geometry.m_headerHeight != 0)
        m_headerDrawer.Render(painter, HeaderBand().adjusted(inset, kTextMarginY, -inset, -kTextMarginY));
    if (m_geometry.m_messageHeight != 0)
        m_messageDrawer.Render(painter, MessageBand().adjusted(inset, kTextMarginY, -inset, -kTextMarginY));
    if (m_expanded && m_geometry.m_moreInfoHeight != 0)
        m_moreInfoDrawer.Render(painter, MoreInfoBand().adjusted(inset, kTextMarginY, -inset, 0));
}

void CPPMessageBoxTemplate::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    if (m_background.isNull() || m_background.devicePixelRatio() != ratio)
        BuildBackground(ratio);
    // The work image: the cached background with the texts over it, copied once.
    QImage work = m_background.copy();
    work.setDevicePixelRatio(ratio);
    {
        QPainter painter(&work);
        painter.setRenderHint(QPainter::TextAntialiasing);
        PaintTexts(painter);
    }
    QPainter painter(this);
    for (const QRect& rect : event->region())
        painter.drawImage(rect, work, QRectF(rect.topLeft() * ratio, rect.size() * ratio));
}

void CPPMessageBoxTemplate::RepaintTextBands()
{
    // Only the text bands: the buttons are left alone, so they do not flicker.
    QRegion bands = HeaderBand() | MessageBand();
    if (m_expanded)
        bands |= MoreInfoBand();
    update(bands);
}
