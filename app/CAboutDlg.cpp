// The About box: controls at their template places, texts filled in on opening,
// the background picture drawn unscaled under the transparent labels.
#include "app/CAboutDlg.h"
#include "app/AppResources.h"

#include "controls/CHyperLink.h"
#include "controls/CVeskTransparentStatic.h"
#include "controls/DialogUnits.h"
#include "res/Resources.h"
#include "richtext/HtmlFont.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>

const QString CAboutDlg::kMakerSite = QStringLiteral("https://tavrel.example.org/");
const QString CAboutDlg::kSupportMail = QStringLiteral("support@tavrel.example.org");
const QString CAboutDlg::kSalesMail = QStringLiteral("sales@tavrel.example.org");
const QString CAboutDlg::kCompanyLine = QStringLiteral("\u00A9 Tavrel Software. All rights reserved.");

namespace {

const QString kApplicationName = QStringLiteral("Tavrel Deckmend");
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;

// The template's controls: id, text, place in dialog units.
struct TemplateControl
{
    int id;
    int x, y, width, height;
};
// The rectangles are in dialog units, converted through the dialog font. Each array's order is
// also the index order of the matching member array.
constexpr TemplateControl kLabels[] = {
    {CAboutDlg::IdVersion, 47, 70, 175, 10},
    {CAboutDlg::IdCompany, 42, 87, 167, 8},
    {CAboutDlg::IdProductLine, 52, 99, 174, 8},
};
constexpr TemplateControl kLinks[] = {
    {CAboutDlg::IdWebLink, 70, 112, 93, 8},
    {CAboutDlg::IdSupportLink, 70, 123, 84, 8},
    {CAboutDlg::IdSalesLink, 70, 134, 76, 8},
};
constexpr TemplateControl kOk = {CAboutDlg::IdOk, 95, 184, 50, 14};
constexpr int kDialogWidth = 234;
constexpr int kDialogHeight = 201;

} // namespace

CAboutDlg::CAboutDlg(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("IDD_ABOUTBOX"));
    setWindowTitle(QStringLiteral("About Tavrel Deckmend"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    deckmend::InitDeckmendResources();
    // The @2x background is asked for on a dense display; LoadBitmapResource falls back to the
    // plain file when none exists.
    m_background = LoadBitmapResource(kBackgroundId, devicePixelRatioF() > 1.0 ? 2.0 : 1.0);

    const QFont dialogFont = DialogUnits::ShellDialogFont(8);
    setFont(dialogFont);
    // The units are measured from the same font the dialog uses, so the converted rectangles fit
    // its text.
    const DialogUnits units(dialogFont);
    setFixedSize(units.Size(kDialogWidth, kDialogHeight));

    for (int i = 0; i < 3; ++i) {
        const TemplateControl& c = kLabels[i];
        m_labels[i] = new CVeskTransparentStatic(QStringLiteral("Static"), this);
        // The object name holds the control id in decimal, which is what Label and Link search by.
        m_labels[i]->setObjectName(QString::number(c.id));
        m_labels[i]->setGeometry(units.Rect(c.x, c.y, c.width, c.height));
    }
    const QString linkTexts[] = {kMakerSite, kSupportMail, kSalesMail};
    for (int i = 0; i < 3; ++i) {
        const TemplateControl& c = kLinks[i];
        m_links[i] = new CHyperLink(linkTexts[i], this);
        m_links[i]->setObjectName(QString::number(c.id));
        m_links[i]->setGeometry(units.Rect(c.x, c.y, c.width, c.height));
    }
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QString::number(kOk.id));
    m_ok->setGeometry(units.Rect(kOk.x, kOk.y, kOk.width, kOk.height));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    // Must run after every control exists, because OnInitDialog dereferences the results of Label
    // without checking them.
    OnInitDialog();
    // Enter means OK: the box opens with the focus on it, not on the first link.
    m_ok->setFocus(Qt::OtherFocusReason);
}

// Linear search over the three labels by the decimal id in each object name. Returns null for an
// id that is not a label.
CVeskTransparentStatic* CAboutDlg::Label(int id) const
{
    for (auto* label : m_labels)
        if (label && label->objectName() == QString::number(id))
            return label;
    return nullptr;
}

CHyperLink* CAboutDlg::Link(int id) const
{
    for (auto* link : m_links)
        if (link && link->objectName() == QString::number(id))
            return link;
    return nullptr;
}

void CAboutDlg::OnInitDialog()
{
    // The product line and the version are built from the same application name constant, so the
    // two stay consistent.
    Label(IdProductLine)->setText(QStringLiteral("%1 Software").arg(kApplicationName));
    const QString version = QStringLiteral("%1 v%2.%3").arg(kApplicationName).arg(kVersionMajor).arg(kVersionMinor);
    Label(IdVersion)->setText(version);
    // Replaces the title set in the constructor with one that carries the version.
    setWindowTitle(QStringLiteral("About %1").arg(version));
    Label(IdCompany)->setText(kCompanyLine);
    // Only the version label gets the larger bold font; the other labels keep the dialog font.
    Label(IdVersion)->setFont(CellFont(QStringLiteral("Arial"), 16, 700));

    const QString targets[] = {kMakerSite, QStringLiteral("mailto:") + kSupportMail,
                               QStringLiteral("mailto:") + kSalesMail};
    // Each link gets its target before PreSubclassWindow and SetUnderline are called on it.
    for (int i = 0; i < 3; ++i) {
        m_links[i]->SetLinkTarget(targets[i]);
        m_links[i]->PreSubclassWindow();
        m_links[i]->SetUnderline(1);
    }

    m_ok->setToolTip(QStringLiteral("OK"));
    // The OK icon is loaded from the PNG resource kOkImageId.
    m_ok->setIcon(QIcon(deckmend::PngPath(kOkImageId)));
    m_ok->setIconSize(QSize(20, 20));
}

void CAboutDlg::paintEvent(QPaintEvent* event)
{
    // Without a background picture, the default dialog painting is used.
    if (m_background.isNull()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The window colour is filled first, so any area outside the picture is still painted.
    painter.fillRect(rect(), palette().window());
    // Drawn at the origin without scaling. An @2x image carries ratio 2, so it covers the same
    // logical area as the plain one.
    painter.drawImage(0, 0, m_background);
}
