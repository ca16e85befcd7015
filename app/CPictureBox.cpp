// Loading and painting the preview pane. The picture is read whole into memory,
// so the pane never keeps a file of the work area open.
#include "app/CPictureBox.h"

#include "controls/ColorConversion.h"
#include "controls/SystemColors.h"

#include <QAccessible>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

CPictureBox::CPictureBox(QWidget* parent)
    : QLabel(parent)
{
    // Registers the accessibility factory; InstallPictureBoxAccessibility installs it only once
    // through a static, so every pane's constructor can call it.
    InstallPictureBoxAccessibility();
}

// Codes 0 to 5 have a text; any other code, for example -1, gives an empty string, and paintEvent
// then leaves only the face colour.
QString CPictureBox::NoticeText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("No .odp file(s) is available\n in the list");
    case 1: return QStringLiteral("Select .odp file(s)\n to repair");
    case 2: return QStringLiteral("Please wait while .odp file(s)\n are repairing....");
    case 3: return QStringLiteral("Select .odp file(s)\n to see preview");
    case 4: return QStringLiteral("No image is present \n in the selected .odp file(s)");
    case 5: return QStringLiteral("Selected .odp file(s)\n is not repaired....");
    default: return {};
    }
}

void CPictureBox::LoadPicture(const QString& path, int noticeCode)
{
    m_noticeCode = noticeCode;
    // The previous picture is released first, so an empty path or a path that names no file leaves
    // the pane without one.
    m_image = QImage();
    m_hasImage = false;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        m_hasImage = true;
        QImageReader reader(path);
        // The picture is drawn as stored, with no orientation metadata applied.
        reader.setAutoTransform(false);
        m_image = reader.read();
    }
    // A file that exists but cannot be decoded still sets m_hasImage, but m_image stays null: the
    // pane counts as transparent and paints blank rather than a notice.
    m_transparent = m_image.isNull();
    m_pictureName = m_hasImage ? QFileInfo(path).fileName() : QString();
    // What the pane says changes with what it shows (see CPictureBoxAccessible.cpp).
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void CPictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(GetSysColor(kColorBtnFace)));
    if (!m_hasImage) {
        const QString notice = NoticeText(m_noticeCode);
        if (!notice.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            // The notice is inset 10 px from the left and 20 px from the top; std::max keeps the
            // box from going negative, so a pane 6 px wide gives a width of 0, not -4.
            painter.drawText(QRect(10, 20, std::max(0, width() - 10), std::max(0, height() - 20)),
                             Qt::AlignLeft | Qt::AlignTop, notice);
        }
        return;
    }
    if (m_image.isNull())
        return; // a picture that cannot be decoded leaves the pane blank
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    const int h = height();
    switch (m_drawMode) {
    case DrawTopLeft: painter.drawImage(QPoint(0, 0), m_image); break;
    case DrawCentred:
        // For a 300x200 pane and a 100x50 picture the corner is (150-50, 100-25) = (100, 75); a
        // picture larger than the pane gets negative coordinates and is clipped on every side.
        painter.drawImage(QPoint(w / 2 - m_image.width() / 2, h / 2 - m_image.height() / 2), m_image);
        break;
    // DrawStretched, and any mode value not handled above, scales the picture to the whole pane
    // without keeping its aspect ratio.
    default: painter.drawImage(QRect(0, 0, w, h), m_image); break;
    }
}
