#include "window/qt/DialogUnits.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>

namespace {

// units * base / divisor, rounded half away from zero.
int scale(int units, int base, int divisor)
{
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

// The average character width of dialog units is that of the 52 letters,
// as dialog templates were measured; the font's own average (which counts
// every glyph) runs narrower and leaves a template's texts too little room.
int AverageLetterWidth(const QFont &font)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return qRound(QFontMetricsF(font).horizontalAdvance(letters) / letters.size());
}

} // namespace

DialogUnits::DialogUnits(const QFont &font)
    : DialogUnits(AverageLetterWidth(font), QFontMetrics(font).height())
{
}

DialogUnits::DialogUnits(int baseX, int baseY)
    : m_baseX(baseX)
    , m_baseY(baseY)
{
}

int DialogUnits::ToPixelsX(int units) const
{
    return scale(units, m_baseX, 4);
}

int DialogUnits::ToPixelsY(int units) const
{
    return scale(units, m_baseY, 8);
}

QRect DialogUnits::ToPixels(int x, int y, int cx, int cy) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}

QFont DialogUnits::DialogFont(std::string_view name, int pointSize)
{
    if (name == kSystemDialogFont) {
        // The desktop's own font for windows, at the size the user chose.
        QFont font = QApplication::font();
        if (pointSize != kSystemDialogPointSize && font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * pointSize / kSystemDialogPointSize);
        return font;
    }
    QFont font(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), pointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
