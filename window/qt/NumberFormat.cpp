// The user's number format on Qt: QLocale(), the system's locale unless the
// program set another. Its grouping is read off a number it writes, as Qt
// keeps the sizes of the groups to itself.
#include "window/NumberFormat.h"

#include <QLocale>
#include <QStringList>

NumberFormat UserNumberFormat()
{
    const QLocale locale;
    NumberFormat format;
    const QList<uint> zero = locale.zeroDigit().toUcs4();
    if (zero.size() == 1)
        format.zeroDigit = static_cast<char32_t>(zero.front());
    format.decimalSeparator = locale.decimalPoint().toStdString();
    const QString separator = locale.groupSeparator();
    const QStringList groups = locale.toString(Q_INT64_C(1234567890)).split(separator);
    if (separator.isEmpty() || groups.size() < 2)
        return format; // the locale groups no digits (Qt's C locale)
    format.groupSeparator = separator.toStdString();
    format.lastGroup = static_cast<int>(groups.back().size());
    // Some languages leave a number of four digits whole.
    format.minimumGrouping = locale.toString(1000).contains(separator) ? 1 : 2;
    return format;
}
