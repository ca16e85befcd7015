// deckmend-render text: lays out marked-up text with the renderer, writes it into
// a PNG and prints the measured size and the line records as JSON.
#include "tools/render/Commands.h"

#include "richtext/HtmlDrawer.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>

namespace {

struct TextArguments
{
    // A wrap of 0 is the default. A scale is accepted only from 1 to 8.
    int m_wrap = 0;
    int m_scale = 1;
    QString m_out;
    QString m_text;
};

// The option and its value are consumed even when parsing fails. The result is false if the value
// is missing, is not a number, or is below the minimum.
bool ReadNumber(const QStringList& args, qsizetype& i, int minimum, int& value)
{
    if (i + 1 >= args.size())
        return false;
    bool ok = false;
    value = args[i + 1].toInt(&ok);
    i += 2;
    return ok && value >= minimum;
}

bool ReadArguments(const QStringList& args, TextArguments& out)
{
    qsizetype i = 0;
    // Options must come before the two positional arguments; the first non-option ends the loop.
    while (i < args.size() && args[i].startsWith(u"--")) {
        if (args[i] == u"--wrap") {
            if (!ReadNumber(args, i, 0, out.m_wrap))
                return false;
        } else if (args[i] == u"--scale") {
            if (!ReadNumber(args, i, 1, out.m_scale) || out.m_scale > 8)
                return false;
        } else {
            return false;
        }
    }
    // Exactly two arguments must remain after the options: the output path, then the text.
    if (args.size() != i + 2)
        return false;
    out.m_out = args[i];
    out.m_text = args[i + 1];
    return true;
}

QJsonObject LineJson(const LineRecord& line)
{
    return QJsonObject{{"width", line.m_width},          {"height", line.m_height}, {"descent", line.m_descent},
                       {"percent", line.m_percentWidth}, {"align", line.m_align},   {"spaces", line.m_spaces},
                       {"wrapped", line.m_wrapped}};
}

} // namespace

int RunTextCommand(const QStringList& args)
{
    TextArguments arguments;
    if (!ReadArguments(args, arguments)) {
        std::fprintf(stderr, "usage: deckmend-render text [--wrap N] [--scale S] OUT.png TEXT\n");
        return 2;
    }
    CPPHtmlDrawer drawer;
    drawer.SetWrapWidth(arguments.m_wrap);
    // The size is in logical units and is measured before rendering, since Render draws into that
    // rectangle.
    const QSize size = drawer.Measure(arguments.m_text);

    // Expanding to at least 1 x 1 keeps an empty measure from producing a null image. For example,
    // a 0 x 12 measure at scale 2 becomes a 2 x 24 pixel image.
    QImage image(size.expandedTo(QSize(1, 1)) * arguments.m_scale, QImage::Format_ARGB32_Premultiplied);
    // The pixel ratio lets the painter work in logical units, so the logical rectangle given to
    // Render fills all scale-times pixels.
    image.setDevicePixelRatio(arguments.m_scale);
    image.fill(Qt::white);
    {
        // The scope ends the painter before the image is saved.
        QPainter painter(&image);
        drawer.Render(painter, QRect(QPoint(0, 0), size));
    }
    if (!image.save(arguments.m_out, "PNG")) {
        std::fprintf(stderr, "deckmend-render: cannot write %s\n", qPrintable(arguments.m_out));
        return 1;
    }
    QJsonArray lines;
    for (const LineRecord& line : drawer.Lines())
        lines.append(LineJson(line));
    QJsonArray links;
    for (const LinkArea& link : drawer.LinkAreas())
        links.append(QJsonObject{
            {"link", link.m_link},
            {"kind", link.m_kind},
            {"text", link.m_text},
            {"rect", QJsonArray{link.m_rect.left(), link.m_rect.top(), link.m_rect.width(), link.m_rect.height()}}});
    const QJsonObject result{
        {"width", size.width()}, {"height", size.height()}, {"scale", arguments.m_scale},
        {"lines", lines},        {"links", links},          {"tables", static_cast<int>(drawer.Tables().size())}};
    const QByteArray json = QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(json.constData(), 1, static_cast<std::size_t>(json.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
