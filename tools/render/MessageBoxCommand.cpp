// deckmend-render msgbox: builds a whole rich message box off screen, writes it to
// a PNG and prints its size and every button's rectangle as JSON; with --show it
// runs the box instead and prints the answer.
#include "tools/render/Commands.h"

#include "msgbox/CPPMessageBoxTemplate.h"
#include "msgbox/RichMessageBox.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>

namespace {

void PrintUsage()
{
    std::fprintf(stderr,
                 "usage: deckmend-render msgbox [--style-word 0x40] [--caption TEXT] [--header TEXT] [--header-min N]\n"
                 "                              [--more TEXT] [--buttons 'A\\nB'] [--separators] [--checkbox TEXT]\n"
                 "                              [--out OUT.png] [--show] TEXT\n");
}

// This is the rectangle as x, y, width and height, the shape used for each button and for the
// checkbox.
QJsonObject RectJson(const QRect& rect)
{
    return {{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}};
}

} // namespace

int RunMessageBoxCommand(const QStringList& args)
{
    QString caption = QString::fromLatin1(kAppMessageCaption);
    QString out;
    QString text;
    bool show = false;
    bool textSeen = false;
    unsigned style = 0x40;
    // The style is kept in its own variable and written into params only after parsing. Since
    // --checkbox ORs its flag into that variable, a --style-word given after --checkbox overwrites
    // it and drops the checkbox flag.
    RichMessageBoxParams params = AppMessageBoxParams(nullptr, QString(), style);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // An option given without its value fails every branch and reaches the final else, because
        // it starts with "--"; this prints the usage.
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (arg == "--style-word" && hasValue) {
            // Base 0 reads a 0x prefix as hexadecimal and a leading 0 as octal, so "0x40" and "64"
            // give the same style.
            style = args[++i].toUInt(&ok, 0);
        } else if (arg == "--caption" && hasValue) {
            caption = args[++i];
        } else if (arg == "--header" && hasValue) {
            params.m_headerText = args[++i];
            // A header alone gets a minimum height of 1. A --header-min given before --header
            // keeps its nonzero value, and one given after replaces it.
            if (params.m_headerMinHeight == 0)
                params.m_headerMinHeight = 1;
        } else if (arg == "--header-min" && hasValue) {
            params.m_headerMinHeight = args[++i].toInt(&ok);
        } else if (arg == "--more" && hasValue) {
            params.m_moreInfoText = args[++i];
        } else if (arg == "--buttons" && hasValue) {
            // A literal backslash-n in the argument becomes a line break, so 'Yes\nNo' gives two
            // button lines.
            params.m_customButtons = QString(args[++i]).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        } else if (arg == "--checkbox" && hasValue) {
            params.m_checkboxText = args[++i];
            style |= RMB_CHECKBOX;
        } else if (arg == "--separators") {
            params.m_headerArea.m_separatorStyle = 1;
            params.m_controlArea.m_separatorStyle = 1;
            params.m_controlArea.m_separatorText = QStringLiteral("Answer");
            params.m_moreInfoArea.m_separatorStyle = 1;
            params.m_moreInfoArea.m_separatorAlignment = 2;
            params.m_moreInfoArea.m_separatorText = QStringLiteral("Details");
        } else if (arg == "--out" && hasValue) {
            out = args[++i];
        } else if (arg == "--show") {
            show = true;
        } else if (!arg.startsWith("--") && !textSeen) {
            text = arg;
            textSeen = true;
        } else {
            ok = false;
        }
        if (!ok) {
            PrintUsage();
            return 2;
        }
    }
    // Either --out or --show is required; with --show, any --out is ignored.
    if (!textSeen || (out.isEmpty() && !show)) {
        PrintUsage();
        return 2;
    }
    params.m_caption = caption;
    params.m_messageText = text;
    params.m_style = style | RMB_NO_SOUND;

    if (show) {
        std::printf("%d\n", RichMessageBox(params));
        return 0;
    }
    CPPMessageBoxTemplate box(params);
    // The grab renders the box without showing it.
    const QPixmap picture = box.grab();
    if (!picture.save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    QJsonArray buttons;
    for (const auto& [key, button] : box.Buttons()) {
        QJsonObject entry = RectJson(button->geometry());
        entry.insert("key", static_cast<int>(key));
        entry.insert("text", button->text());
        entry.insert("default", button->isDefault());
        buttons.append(entry);
    }
    // The pixmap's device pixel ratio lets a reader convert the box's logical width and height to
    // the PNG's pixels.
    QJsonObject result{
        {"width", box.width()},       {"height", box.height()}, {"devicePixelRatio", picture.devicePixelRatio()},
        {"title", box.windowTitle()}, {"buttons", buttons},
    };
    if (box.Checkbox() != nullptr)
        result.insert("checkbox", RectJson(box.Checkbox()->geometry()));
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
