// The estimating progress bar: flat system colours, and the text laid over the
// bar by exclusive or, so it reads white where the bar is filled.
#include "app/CEstProgressCtrl.h"

#include "controls/ColorConversion.h"
#include "controls/SystemColors.h"

#include <QLocale>
#include <QPainter>

#include <cmath>

namespace {

// The user's time format with seconds, without the time zone a long format adds.
QString TimeOfDay(const QTime& time)
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale().toString(time, format.trimmed());
}

} // namespace

CEstProgressCtrl::CEstProgressCtrl(QWidget* parent)
    : QProgressBar(parent)
{
    m_clock = [] {
        QDateTime now = QDateTime::currentDateTime();
        return now.addMSecs(-now.time().msec());
    };
    setTextVisible(true);
}

void CEstProgressCtrl::RestartEstimate()
{
    m_start.reset();
    m_completion.reset();
    m_remainingDays.reset();
    m_fraction = 0.0;
}

void CEstProgressCtrl::UpdateEstimate()
{
    const int upper = maximum();
    m_fraction = upper == 0 ? 0.0 : static_cast<double>(value()) / upper;
    if (!(m_fraction > 0.0))
        return;
    const QDateTime now = m_clock();
    if (!m_start)
        m_start = now;
    const double elapsedDays = m_start->msecsTo(now) / 86400000.0;
    const double totalDays = elapsedDays / m_fraction;
    m_completion = m_start->addMSecs(std::llround(totalDays * 86400000.0));
    m_remainingDays = totalDays - elapsedDays;
}

QString CEstProgressCtrl::text() const
{
    if (!m_remainingDays || !m_completion)
        return {};
    return QStringLiteral("%1% complete. Estimated completion: %2")
        .arg(m_fraction * 100.0, 0, 'f', 2)
        .arg(TimeOfDay(m_completion->time()));
}

void CEstProgressCtrl::paintEvent(QPaintEvent*)
{
    const QColor face = ToQColor(GetSysColor(kColorBtnFace));
    const ColorRef highlight = GetSysColor(kColorHighlight);
    UpdateEstimate();

    // Composed off screen at the display's density, copied in one transfer.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    QImage bar(pixels, QImage::Format_RGB32);
    bar.setDevicePixelRatio(ratio);
    bar.fill(face);
    QPainter painter(&bar);
    const int filled = static_cast<int>(width() * m_fraction);
    painter.fillRect(QRect(0, 0, std::max(0, filled), height()), ToQColor(highlight));

    const QString caption = text();
    if (!caption.isEmpty()) {
        QImage layer(pixels, QImage::Format_RGB32);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::black);
        QPainter textPainter(&layer);
        QFont plain = font();
        plain.setStyleStrategy(QFont::NoAntialias); // exclusive or needs whole pixels
        textPainter.setFont(plain);
        textPainter.setPen(ToQColor(~highlight & 0x00FFFFFF));
        textPainter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption);
        textPainter.end();
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.drawImage(QPoint(0, 0), layer);
    }
    painter.end();
    QPainter(this).drawImage(QPoint(0, 0), bar);
}
