// The looks 210 to 218: Fusion with a palette per look and a style sheet for the
// bars, each after the visual style it is named by; the choice is stored.
#include "app/CMainFrame.h"
#include "app/FrameCommands.h"
#include "app/TextContrast.h"
#include "app/WaitCursor.h"

#include <QApplication>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

namespace {

struct LookColours
{
    const char* m_window; // frame and dialog face
    const char* m_windowText;
    const char* m_button;
    const char* m_highlight; // selected and hot items
    const char* m_highlightText;
    const char* m_barTop; // bar gradient, top to bottom
    const char* m_barBottom;
    const char* m_barText;
    const char* m_border;
};

// 210 classic, 211 Office XP, 212 Windows XP, 213 Office 2003, 214 Visual Studio
// 2005, 215-218 Office 2007 blue, black, silver and aqua.
const LookColours kLooks[] = {
    {"#d4d0c8", "#000000", "#d4d0c8", "#0a246a", "#ffffff", "#d4d0c8", "#d4d0c8", "#000000", "#808080"},
    {"#f9f8f7", "#000000", "#ece9e6", "#b6bdd2", "#000000", "#fcfcfb", "#e9e6e1", "#000000", "#0a246a"},
    {"#ece9d8", "#000000", "#ece9d8", "#316ac5", "#ffffff", "#fbfaf6", "#e3dfc9", "#000000", "#aca899"},
    {"#c3daf9", "#000000", "#dde9fb", "#ffd38e", "#000000", "#e3efff", "#87ade4", "#000000", "#6f9dd9"},
    {"#eeede5", "#000000", "#f3f2ec", "#c1d2ee", "#000000", "#fafaf8", "#d8d5cb", "#000000", "#316ac5"},
    {"#bfdbff", "#15428b", "#dce9fa", "#ffe7a2", "#15428b", "#e3efff", "#afd2ff", "#15428b", "#8db2e3"},
    {"#535353", "#ffffff", "#4a4a4a", "#ffe7a2", "#000000", "#6b6b6b", "#2f2f2f", "#ffffff", "#1b1b1b"},
    {"#d0d4dd", "#4c535c", "#e6e9ee", "#ffe7a2", "#000000", "#f2f4f7", "#c2c7d1", "#4c535c", "#a5acb5"},
    {"#c9d5e2", "#3a4b5f", "#e2eaf2", "#ffe7a2", "#000000", "#eef3f8", "#b3c5d8", "#3a4b5f", "#8fa7c1"},
};

// The logo's lettering, the name and the small word under it; on a bar too dark
// for either, the logo gets a white plate.
const QColor kLogoInk(27, 65, 104);
const QColor kLogoSmallInk(120, 66, 0);

bool LogoReadsOn(const QColor& bar)
{
    return ContrastRatio(kLogoInk, bar) >= kMinimumTextContrast &&
           ContrastRatio(kLogoSmallInk, bar) >= kMinimumTextContrast;
}

// Disabled captions fade towards their background only as far as they still
// read; a little above the least, for the shading of Fusion's buttons.
constexpr double kDisabledContrast = kMinimumTextContrast + 0.5;

const LookColours& LookOf(int id)
{
    if (id < ID_VIEW_APPLOOK_FIRST || id > ID_VIEW_APPLOOK_LAST)
        id = kDefaultLook;
    return kLooks[id - ID_VIEW_APPLOOK_FIRST];
}

QPalette PaletteOf(const LookColours& look)
{
    QPalette palette(QColor(look.m_button), QColor(look.m_window));
    palette.setColor(QPalette::WindowText, QColor(look.m_windowText));
    palette.setColor(QPalette::ButtonText, QColor(look.m_barText));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(look.m_button));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(look.m_highlight));
    palette.setColor(QPalette::HighlightedText, QColor(look.m_highlightText));
    palette.setColor(QPalette::ToolTipBase, QColor(look.m_barTop));
    palette.setColor(QPalette::ToolTipText, QColor(look.m_barText));
    palette.setColor(QPalette::Disabled, QPalette::Text, FadedText(Qt::black, Qt::white, kDisabledContrast));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                     FadedText(QColor(look.m_barText), QColor(look.m_button), kDisabledContrast));
    palette.setColor(QPalette::Disabled, QPalette::WindowText,
                     FadedText(QColor(look.m_windowText), QColor(look.m_window), kDisabledContrast));
    return palette;
}

QString StyleSheetOf(const LookColours& look)
{
    return QStringLiteral(
               "QMenuBar#MenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
               " color: %3; }"
               "QMenuBar#MenuBar::item { background: transparent; padding: 3px 8px; }"
               "QMenuBar#MenuBar::item:selected { background: %4; color: %5; border: 1px solid %6; }"
               "QToolBar#StandardToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
               " border-bottom: 1px solid %6; spacing: 2px; padding: 2px; }"
               "QToolBar#StandardToolBar QToolButton:hover { background: %4; border: 1px solid %6; }"
               "QStatusBar#StatusBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
               " color: %3; border-top: 1px solid %6; }"
               "QStatusBar#StatusBar QLabel { color: %3; }"
               "QLabel#IDC_MAKER_LOGO { background: %7; border-radius: 4px; }")
        .arg(QLatin1String(look.m_barTop), QLatin1String(look.m_barBottom), QLatin1String(look.m_barText),
             QLatin1String(look.m_highlight), QLatin1String(look.m_highlightText), QLatin1String(look.m_border),
             LogoReadsOn(QColor(look.m_barBottom)) ? QStringLiteral("transparent") : QStringLiteral("#ffffff"));
}

} // namespace

int CMainFrame::StoredLook()
{
    return QSettings().value(QStringLiteral("ApplicationLook"), kDefaultLook).toInt();
}

void CMainFrame::ApplyLook(int id)
{
    WaitCursor wait;
    m_look = id;
    const LookColours& look = LookOf(id);
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(PaletteOf(look));
    setStyleSheet(StyleSheetOf(look));
    update();
    QSettings().setValue(QStringLiteral("ApplicationLook"), id);
}
