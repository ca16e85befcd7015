// The shared visual language of the artwork: colours, the 48-unit design grid
// snapped to whole pixels, and the small glyphs every picture is built from.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace art {

// One palette for every picture, so the banner, the buttons and the icon agree.
namespace colour {
inline const QColor kInk(0x1E, 0x33, 0x4A);   // outlines and dark text
inline const QColor kNavy(0x1B, 0x41, 0x68);  // brand, dark end
inline const QColor kBlue(0x2F, 0x6D, 0xA3);  // brand, light end
inline const QColor kSky(0x8F, 0xB8, 0xDE);   // highlights on blue
inline const QColor kAmber(0xF0, 0xA8, 0x1C); // brand accent
inline const QColor kAmberDark(0xC9, 0x82, 0x0A);
inline const QColor kAmberLight(0xFF, 0xD6, 0x6B);
// Small lettering in the accent: dark enough for 4.5:1 on the toolbars it sits on.
inline const QColor kAmberInk(0x78, 0x42, 0x00);
inline const QColor kBody(252, 230, 154); // the main view's body colour
inline const QColor kPaper(0xFF, 0xFF, 0xFF);
inline const QColor kPaperShade(0xE6, 0xEC, 0xF3);
inline const QColor kLine(0x9A, 0xA8, 0xB8); // text lines on paper
inline const QColor kGreen(0x2E, 0x9B, 0x46);
inline const QColor kGreenDark(0x1F, 0x6E, 0x31);
inline const QColor kRed(0xD2, 0x3B, 0x2F);
inline const QColor kRedDark(0x98, 0x22, 0x1A);
inline const QColor kSteel(0x7D, 0x8C, 0x9C);
inline const QColor kKey(255, 0, 255); // the splash picture's key colour
} // namespace colour

// Coordinates on a 48-unit grid, snapped to the pixels of an s-pixel cell, so that
// the same drawing stays crisp at 16, 20 and 48 pixels.
class Grid
{
public:
    explicit Grid(double size)
        : m_size(size)
    {
    }
    double Size() const { return m_size; }
    double Px(double units) const;                               // a snapped pixel position
    double Pen() const;                                          // outline width in pixels
    QRectF Fill(double x, double y, double w, double h) const;   // for fills
    QRectF Stroke(double x, double y, double w, double h) const; // centred on pixel lines
    QPointF Pt(double x, double y) const { return {Px(x), Px(y)}; }
    QPointF StrokePt(double x, double y) const;
    bool Small() const { return m_size < 32; }

private:
    double m_size;
};

QImage NewImage(int w, int h, bool alpha = true);
void Antialias(QPainter& p);
QFont BrandFont(double pixelSize, bool bold);

// Glyphs: each draws into the square cell [0, size) of the painter.
void Page(QPainter& p, const Grid& g, double left = 8, double width = 30);
enum class FolderPart
{
    Whole,
    Back,
    Front
};
void Folder(QPainter& p, const Grid& g, bool open, FolderPart part);
void BadgeCircle(QPainter& p, const Grid& g, const QColor& fill, const QColor& rim);
void BadgeMinus(QPainter& p, const Grid& g);
void BadgeCross(QPainter& p, const Grid& g);
void BadgeTick(QPainter& p, const Grid& g);
void Wrench(QPainter& p, const Grid& g);
void Magnifier(QPainter& p, const Grid& g);
void Floppy(QPainter& p, const Grid& g);
void RoundSign(QPainter& p, const Grid& g, const QString& letter);
void StopSign(QPainter& p, const Grid& g);
void ExitDoor(QPainter& p, const Grid& g);
void Tick(QPainter& p, const Grid& g);
void AppIcon(QPainter& p, double size);

// A glyph cell: one of the toolbar's commands or a button's picture.
enum class Glyph
{
    Select,
    Remove,
    Repair,
    Browse,
    Save,
    Help,
    About,
    Stop,
    Exit,
    Ok,
    FileFailed,
    FileRepaired,
    FilePlain
};
void DrawGlyph(QPainter& p, Glyph glyph, int size);
QImage GlyphImage(Glyph glyph, int width, int height, int size);

} // namespace art
