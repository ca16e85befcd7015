// Dialog units to pixels, as a dialog template's font defines them: a horizontal
// unit is a quarter of the font's average letter width, a vertical unit an eighth
// of its height.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class DialogUnits
{
public:
    explicit DialogUnits(const QFont& dialogFont);
    DialogUnits(int baseX, int baseY)
        : m_baseX(baseX)
        , m_baseY(baseY)
    {
    }

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

    // The dialog font of a template naming "MS Shell Dlg" at the given points.
    static QFont ShellDialogFont(int points = 8);

private:
    int m_baseX;
    int m_baseY;
};
