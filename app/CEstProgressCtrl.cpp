// The estimating progress bar: flat system colours, and the text laid over the
// bar in the colours exclusive or gives (white where the bar is filled); on a
// part where that colour would not stand out, in black or white instead.
#include "app/CEstProgressCtrl.h"

#include "app/TextContrast.h"

#include "controls/ColorConversion.h"
#include "controls/SystemColors.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The user's time format with seconds, without the time zone a long format adds.
QString TimeOfDay(const QTime& time)
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale().toString(time, format.trimmed());
}

// The caption's colour on one part of the bar: what exclusive or with the
// fill's complement makes of the part's colour, where that reads.
QColor CaptionColourOn(ColorRef part, ColorRef fill)
{
    const QColor exclusiveOr = ToQColor(part ^ (~fill & 0x00FFFFFF));
    const QColor behind = ToQColor(part);
    return ContrastRatio(exclusiveOr, behind) >= kMinimumTextContrast ? exclusiveOr : ReadableTextOn(behind);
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
    setAccessibleDescription(AccessibleText());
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

QString CEstProgressCtrl::AccessibleText() const
{
    // Whole percents, rounded down: the bar never says 100 before it is full.
    const QString done =
        QStringLiteral("%1 % complete").arg(static_cast<int>(std::floor(std::clamp(m_fraction, 0.0, 1.0) * 100.0)));
    if (!m_remainingDays || !m_completion)
        return done;
    return done + QStringLiteral(", done at ") + QLocale().toString(m_completion->time(), QLocale::ShortFormat);
}

void CEstProgressCtrl::paintEvent(QPaintEvent*)
{
    const ColorRef faceRef = GetSysColor(kColorBtnFace);
    const QColor face = ToQColor(faceRef);
    const ColorRef highlight = GetSysColor(kColorHighlight);
    UpdateEstimate();
    if (const QString spoken = AccessibleText(); spoken != accessibleDescription())
        setAccessibleDescription(spoken);

    // Composed off screen at the display's density, copied in one transfer.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    QImage bar(pixels, QImage::Format_RGB32);
    bar.setDevicePixelRatio(ratio);
    bar.fill(face);
    QPainter painter(&bar);
    const QRect fillPart(0, 0, std::max(0, static_cast<int>(width() * m_fraction)), height());
    const QRect facePart(fillPart.right() + 1, 0, width() - fillPart.width(), height());
    painter.fillRect(fillPart, ToQColor(highlight));

    const QString caption = text();
    if (!caption.isEmpty()) {
        QFont plain = font();
        plain.setStyleStrategy(QFont::NoAntialias); // whole pixels, one colour per part
        painter.setFont(plain);
        for (const auto& [part, colour] : {std::pair{fillPart, highlight}, std::pair{facePart, faceRef}}) {
            painter.setClipRect(part);
            painter.setPen(CaptionColourOn(colour, highlight));
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption);
        }
    }
    painter.end();
    QPainter(this).drawImage(QPoint(0, 0), bar);
}
