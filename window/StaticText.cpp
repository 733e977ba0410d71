/*
 * Paints plain text top left and shortens a path that outgrows the widget. Each paint asks
 * ShownText for the string, and it tries candidates through Fits. Measuring and drawing share
 * Option(), so both wrap the text alike.
 */
#include "window/StaticText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

QTextOption Option()
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    return option;
}

} // namespace

StaticText::StaticText(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
}

bool StaticText::Fits(const QString &text) const
{
    const QRectF area(contentsRect());
    QTextLayout layout(text, font());
    layout.setTextOption(Option());
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it is set before the height is read.
        line.setLineWidth(area.width());
        height += line.height();
    }
    layout.endLayout();
    return height <= area.height() + 0.5;
}

QString StaticText::ShownText() const
{
    const QString full = text();
    if (!m_bPath || Fits(full))
        return full;
    const qsizetype slash = full.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : full.left(slash);
    const QString name = full.mid(slash + 1);
    const QChar ellipsis(0x2026);
    // The most of the folder that fits, half from its start and half from
    // its end, so that both the top and the nearest folders show.
    const auto cut = [&](qsizetype kept) {
        // An odd count favours the start: kept = 5 gives the first 3 and last 2 characters.
        const qsizetype head = (kept + 1) / 2;
        return folder.left(head) + ellipsis + folder.right(kept - head) + u'/' + name;
    };
    qsizetype low = 0;
    qsizetype high = folder.size() - 1;
    if (!Fits(cut(low))) {
        // Not even the name fits: it is cut in its middle too.
        const QFontMetrics fm(font());
        const int lines = std::max(1, contentsRect().height() / std::max(1, fm.lineSpacing()));
        // The lines count as one long line, less an ellipsis width for each: 3 lines of 200 with
        // an ellipsis of 10 leave 570.
        return fm.elidedText(ellipsis + QStringLiteral("/") + name, Qt::ElideMiddle,
            contentsRect().width() * lines - fm.horizontalAdvance(ellipsis) * lines);
    }
    while (low < high) {
        // Rounded up so that low = mid always advances: with low 0 and high 1, rounding down would
        // try 0 forever.
        const qsizetype mid = (low + high + 1) / 2;
        if (Fits(cut(mid)))
            low = mid;
        else
            high = mid - 1;
    }
    return cut(low);
}

void StaticText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(QRectF(contentsRect()), ShownText(), Option());
}
