// Dialog units to pixels, with the dialog font's own metrics.
//
// Across, a unit is a quarter of the font's average character width (that
// of the letters A-Z and a-z); down, an eighth of its height. Pixels are logical pixels: Qt scales them for
// the screen.
#pragma once

#include <QRect>

#include <string_view>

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

    // The font a template names, as this desktop has it. "MS Sans Serif" 8
    // is the system's dialog font: it is the desktop's own font for windows
    // (QApplication::font(), as the platform theme gives it), at its size, so
    // a window follows the size the user chose; another size of it scales
    // that. Any other face is asked for by name, or the nearest sans-serif.
    static QFont DialogFont(std::string_view name, int pointSize);

    static constexpr std::string_view kSystemDialogFont = "MS Sans Serif";
    static constexpr int kSystemDialogPointSize = 8;

private:
    int m_baseX;
    int m_baseY;
};
