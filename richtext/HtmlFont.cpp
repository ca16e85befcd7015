// Fonts with a cell height: sizes from the face's OS/2 table, our own ascent and
// descent, and a cache, since a pass makes a font after every style change.
#include "richtext/HtmlFont.h"

#include <QHash>
#include <QRawFont>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// HtmlFontFor uses this size when a style's size is 0 or less.
constexpr int kDefaultSize = 16;
constexpr int kMaxSize = 2000; // a size beyond this is taken as this

// The cell is ascent plus descent. m_emPerCell turns a cell height into the pixel size that QFont
// takes, and m_ascentPerCell splits the cell into ascent and descent.
struct FaceRatios
{
    double m_emPerCell = 1.0;     // unitsPerEm / (winAscent + winDescent)
    double m_ascentPerCell = 0.8; // winAscent / (winAscent + winDescent)
};

// From the OS/2 table; for a face without one (CFF fonts), from Qt's own metrics.
FaceRatios ReadFaceRatios(const QFont& font)
{
    // The probe is 1000 pixels, so the fallback metrics are precise enough to use as ratios.
    QFont probe(font);
    probe.setPixelSize(1000);
    const QRawFont raw = QRawFont::fromFont(probe);
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    FaceRatios ratios;
    // usWinAscent and usWinDescent are 16-bit big-endian fields at bytes 74 and 76 of the OS/2
    // table, so the table needs at least 78 bytes.
    if (os2.size() >= 78 && raw.unitsPerEm() > 0) {
        const auto* bytes = reinterpret_cast<const uchar*>(os2.constData());
        const double winAscent = qFromBigEndian<quint16>(bytes + 74);
        const double winDescent = qFromBigEndian<quint16>(bytes + 76);
        if (winAscent + winDescent > 0) {
            // For example, with 2048 units per em, winAscent 1854 and winDescent 434, the cell is
            // 2288 units. m_emPerCell is then about 0.895 and m_ascentPerCell about 0.81.
            ratios.m_emPerCell = raw.unitsPerEm() / (winAscent + winDescent);
            ratios.m_ascentPerCell = winAscent / (winAscent + winDescent);
            return ratios;
        }
    }
    const QFontMetricsF metrics(probe);
    const double cell = metrics.ascent() + metrics.descent();
    if (cell > 0) {
        ratios.m_emPerCell = 1000.0 / cell;
        ratios.m_ascentPerCell = metrics.ascent() / cell;
    }
    return ratios;
}

struct FontKey
{
    QString m_face;
    int m_size;
    int m_weight;
    bool m_italic;
    bool m_underline;
    bool m_strikeOut;

    bool operator==(const FontKey&) const = default;
};

struct FontKeyHash
{
    size_t operator()(const FontKey& key) const
    {
        return qHashMulti(0, key.m_face, key.m_size, key.m_weight, key.m_italic, key.m_underline, key.m_strikeOut);
    }
};

HtmlFont MakeFont(const FontKey& key)
{
    // The ratios do not depend on size, so this cache leaves the size out of its key.
    static QHash<QString, FaceRatios> ratiosByFace; // per family, weight and slant
    HtmlFont made;
    QFont font(HtmlFontFamily(key.m_face));
    font.setWeight(static_cast<QFont::Weight>(key.m_weight));
    font.setItalic(key.m_italic);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QString ratioKey = QStringLiteral("%1/%2/%3").arg(font.family()).arg(key.m_weight).arg(key.m_italic);
    auto found = ratiosByFace.constFind(ratioKey);
    if (found == ratiosByFace.constEnd())
        found = ratiosByFace.insert(ratioKey, ReadFaceRatios(font));
    const int n = key.m_size;
    // With the ratios above, size 16 gives pixel size lround(14.32) = 14. A size is never below 1
    // pixel.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(n * found->m_emPerCell))));
    font.setUnderline(key.m_underline);
    font.setStrikeOut(key.m_strikeOut);
    made.m_font = font;
    made.m_metrics = QFontMetrics(font);
    made.m_height = n;
    // Ascent is lround(16 * 0.81) = 13 and descent is 3. The clamp keeps the descent from going
    // negative.
    made.m_ascent = std::clamp(static_cast<int>(std::lround(n * found->m_ascentPerCell)), 0, n);
    made.m_descent = n - made.m_ascent;
    return made;
}

} // namespace

QString HtmlFontFamily(const QString& face)
{
    static const QHash<QString, QString> substitutes{
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("courier"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("verdana"), QStringLiteral("DejaVu Sans")},
    };
    // The face is matched trimmed and in lower case. An unknown face is returned exactly as given.
    return substitutes.value(face.trimmed().toLower(), face);
}

const HtmlFont& HtmlFontFor(const TextStyle& style)
{
    // Nodes stay put when the map grows, so the fonts handed out stay valid.
    static std::unordered_map<FontKey, HtmlFont, FontKeyHash> fonts;
    FontKey key{style.m_face, style.m_size, style.m_weight, style.m_italic, style.m_underline, style.m_strikeOut};
    // Sizes are normalised before the lookup, so sizes 0 and -5 share one entry with 16. Every
    // size above 2000 shares the entry for 2000.
    if (key.m_size <= 0)
        key.m_size = kDefaultSize;
    key.m_size = std::min(key.m_size, kMaxSize);
    if (key.m_weight <= 0)
        key.m_weight = QFont::Normal;
    // A weight of 0 becomes normal. Other weights are clamped to 1..1000, the range QFont takes.
    key.m_weight = std::clamp(key.m_weight, 1, 1000);
    auto found = fonts.find(key);
    if (found == fonts.end())
        found = fonts.emplace(key, MakeFont(key)).first;
    return found->second;
}

QFont CellFont(const QString& face, int height, int weight)
{
    // Italic, underline and strike-out stay as a default TextStyle holds them.
    TextStyle style;
    style.m_face = face;
    style.m_size = height;
    style.m_weight = weight;
    return HtmlFontFor(style).m_font;
}
