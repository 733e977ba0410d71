// Dialog units to pixels, with the dialog font's own metrics.
//
// Across, a unit is a quarter of the font's average character width (that
// of the letters A-Z and a-z); down, an eighth of its height. Pixels are logical pixels: Qt scales them for
// the screen.
#pragma once

#include <QRect>

class QFont;

class DialogUnits {
public:
    explicit DialogUnits(const QFont &font);
    DialogUnits(int baseX, int baseY);

    int baseX() const { return m_baseX; } // average letter width, in pixels
    int baseY() const { return m_baseY; } // character height, in pixels

    // Rounded to the nearest pixel.
    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect ToPixels(int x, int y, int cx, int cy) const;

    // The font a template names, as this desktop has it: template fonts name
    // a sans-serif face that is not here, so the default sans-serif stands in
    // at the template's size.
    static QFont DialogFont(int pointSize);

private:
    int m_baseX;
    int m_baseY;
};
