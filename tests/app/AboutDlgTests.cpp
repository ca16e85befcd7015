// The About box: texts, caption, fonts, links, places from dialog units, the
// background picture under transparent labels, and what assistive technologies read.
#include "app/CAboutDlg.h"
#include "controls/CHyperLink.h"
#include "controls/CVeskTransparentStatic.h"
#include "controls/DialogUnits.h"

#include <QAccessible>
#include <QFontInfo>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(AboutDlg, TextsAndCaption)
{
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About Tavrel Deckmend v1.0"));
    const std::pair<int, QString> labels[] = {
        {CAboutDlg::IdVersion, QStringLiteral("Tavrel Deckmend v1.0")},
        {CAboutDlg::IdCompany, CAboutDlg::kCompanyLine},
        {CAboutDlg::IdProductLine, QStringLiteral("Tavrel Deckmend Software")},
    };
    // Each label is checked twice, as widget text and as the Name read through the accessibility
    // bridge, so the two cannot drift apart.
    for (const auto& [id, text] : labels) {
        ASSERT_NE(dlg.Label(id), nullptr) << id;
        EXPECT_EQ(dlg.Label(id)->text(), text) << id;
        // Readable through the accessibility bridge.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(dlg.Label(id));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), text) << id;
    }
    EXPECT_EQ(dlg.OkButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dlg.OkButton()->toolTip(), QStringLiteral("OK"));
    EXPECT_FALSE(dlg.OkButton()->icon().isNull());
}

TEST(AboutDlg, VersionLabelIsBoldArialTheOthersUseTheDialogFont)
{
    CAboutDlg dlg;
    const QFont version = dlg.Label(CAboutDlg::IdVersion)->font();
    EXPECT_TRUE(version.bold());
    EXPECT_EQ(QFontInfo(version).family(), QStringLiteral("Liberation Sans")) << "Arial's stand-in";
    const QFontMetrics metrics(version);
    // Ascent plus descent gives the height of a character cell; the tolerance of one pixel allows
    // for the rounding of the font's metrics.
    EXPECT_NEAR(metrics.ascent() + metrics.descent(), 16, 1) << "a cell of 16 pixels";

    // The dialog font is built at 8 points here too, and the labels are compared by pixel size, so
    // a change to the dialog's base font has to show in both places.
    const QFont dialogFont = DialogUnits::ShellDialogFont(8);
    for (int id : {CAboutDlg::IdCompany, CAboutDlg::IdProductLine}) {
        EXPECT_FALSE(dlg.Label(id)->font().bold()) << id;
        EXPECT_EQ(dlg.Label(id)->font().pixelSize(), dialogFont.pixelSize()) << id;
    }
}

TEST(AboutDlg, LinksArePermanentlyUnderlinedWithTheirTargets)
{
    CAboutDlg dlg;
    const std::pair<int, QString> links[] = {
        {CAboutDlg::IdWebLink, CAboutDlg::kMakerSite},
        {CAboutDlg::IdSupportLink, QStringLiteral("mailto:") + CAboutDlg::kSupportMail},
        {CAboutDlg::IdSalesLink, QStringLiteral("mailto:") + CAboutDlg::kSalesMail},
    };
    for (const auto& [id, target] : links) {
        CHyperLink* link = dlg.Link(id);
        ASSERT_NE(link, nullptr) << id;
        EXPECT_EQ(link->GetLinkTarget(), target);
        EXPECT_EQ(link->toolTip(), target);
        // Both the underline mode of 1 and IsUnderlined hold right after construction, with no
        // pointer over the link, and the colour is checked in that same state.
        EXPECT_EQ(link->GetUnderline(), 1);
        EXPECT_TRUE(link->IsUnderlined());
        EXPECT_EQ(link->CurrentTextColour(), QColor(0, 0, 238));
        EXPECT_TRUE(target.contains(QStringLiteral("example.org"))) << "harmless addresses only";
    }
}

TEST(AboutDlg, PlacesFromDialogUnits)
{
    CAboutDlg dlg;
    const DialogUnits units(DialogUnits::ShellDialogFont(8));
    EXPECT_EQ(dlg.size(), units.Size(234, 201));
    EXPECT_EQ(dlg.OkButton()->geometry(), units.Rect(95, 184, 50, 14));
    EXPECT_EQ(dlg.Label(CAboutDlg::IdVersion)->geometry(), units.Rect(47, 70, 175, 10));
    EXPECT_EQ(dlg.Link(CAboutDlg::IdSalesLink)->pos(), units.Rect(70, 134, 76, 8).topLeft());
    // The background covers the whole dialog.
    EXPECT_GE(360, dlg.width());
    EXPECT_GE(334, dlg.height());
    EXPECT_TRUE(dlg.HasBackground());
}

TEST(DialogUnits, ConvertLikeTheSystem)
{
    // Horizontal units are quarters of 6 and vertical ones eighths of 13, rounded to the nearest
    // pixel: 95*6/4 = 142.5 gives 143, 201*13/8 = 326.6 gives 327, 14*13/8 = 22.75 gives 23.
    const DialogUnits units(6, 13);
    EXPECT_EQ(units.Size(234, 201), QSize(351, 327));
    EXPECT_EQ(units.Rect(95, 184, 50, 14), QRect(143, 299, 75, 23));
}

TEST(AboutDlg, LabelsLeaveThePictureVisibleAroundTheirText)
{
    CAboutDlg dlg;
    dlg.show();
    const QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = QImage(QStringLiteral(":/bitmaps/327.png")).convertToFormat(QImage::Format_RGB32);
    // Right of each label's text, inside the label, the picture shows unchanged: no box.
    for (int id : {CAboutDlg::IdVersion, CAboutDlg::IdCompany, CAboutDlg::IdProductLine}) {
        CVeskTransparentStatic* label = dlg.Label(id);
        // Four pixels past the text's advance leave room for the glyphs' overhang, so only pixels
        // that the label itself would cover with a box are compared.
        const int textRight = label->x() + QFontMetrics(label->font()).horizontalAdvance(label->text()) + 4;
        int compared = 0;
        // The grab and the picture are compared at the same coordinates, which assumes the picture
        // is drawn unscaled from the dialog's top-left corner.
        for (int y = label->y(); y < label->geometry().bottom(); ++y)
            for (int x = textRight; x < label->geometry().right() && x < shot.width(); ++x, ++compared)
                ASSERT_EQ(shot.pixel(x, y), picture.pixel(x, y)) << id << " at " << x << "," << y;
        // Without at least 100 pixels compared, a label with no room right of its text would pass
        // without testing anything.
        EXPECT_GT(compared, 100) << id;
    }
}

TEST(AboutDlg, OkAcceptsTheBox)
{
    CAboutDlg dlg;
    // The zero-delay shot is queued and runs only once exec has started its event loop; clicking
    // before exec would leave exec waiting forever.
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.OkButton()->click(); });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
}

} // namespace
