#include "window/qt/StaticText.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

QTextOption Option()
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    return option;
}

// Lays text out in lines of width, one under the other with the font's
// leading between them, as a painter would; returns the height they take.
qreal LayOut(QTextLayout &layout, qreal width)
{
    layout.setTextOption(Option());
    const qreal leading = QFontMetricsF(layout.font()).leading();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// The most characters of a text of size that can be kept, where fits(n)
// tells whether the text with n of them kept fits; -1 when not even none
// do. The more kept, the more room taken.
qsizetype MostThatFits(qsizetype size, const std::function<bool(qsizetype)> &fits)
{
    if (!fits(0))
        return -1;
    qsizetype low = 0;
    qsizetype high = size - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// whole with only kept of its characters, half from its start and half
// from its end, around "…".
QString Keep(const QString &whole, qsizetype kept)
{
    const qsizetype head = (kept + 1) / 2;
    return whole.left(head) + QChar(0x2026) + whole.right(kept - head);
}

} // namespace

StaticText::StaticText(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
}

QSize StaticText::OneLineSize(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    const qreal height = LayOut(layout, 1e6);
    return QSize(static_cast<int>(std::ceil(layout.maximumWidth())), static_cast<int>(std::ceil(height)));
}

bool StaticText::Fits(const QString &text) const
{
    const QRectF area(contentsRect());
    QTextLayout layout(text, font());
    return LayOut(layout, area.width()) <= area.height();
}

QString StaticText::ShownText() const
{
    const QString full = text();
    if (!m_bPath || Fits(full))
        return full;
    const qsizetype slash = full.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : full.left(slash);
    const QString name = full.mid(slash + 1);
    const QString afterFolder = slash < 0 ? QString() : QStringLiteral("/");
    // The most of the folder that fits, half from its start and half from
    // its end, so that both the top and the nearest folders show.
    const qsizetype folderKept = MostThatFits(
        folder.size(), [&](qsizetype kept) { return Fits(Keep(folder, kept) + afterFolder + name); });
    if (folderKept >= 0)
        return Keep(folder, folderKept) + afterFolder + name;
    // Not even the name fits: it loses the middle of its stem, and keeps
    // its start and its extension, which tell the file.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString beforeName = folder.isEmpty() && slash < 0 ? QString() : QChar(0x2026) + afterFolder;
    for (const QString &before : { beforeName, QString() }) {
        const qsizetype stemKept = MostThatFits(
            stem.size(), [&](qsizetype kept) { return Fits(before + Keep(stem, kept) + extension); });
        if (stemKept >= 0)
            return before + Keep(stem, stemKept) + extension;
    }
    // Not even that: as much of the name's ends as one line takes.
    return QFontMetrics(font()).elidedText(name, Qt::ElideMiddle, contentsRect().width());
}

void StaticText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRectF area(contentsRect());
    QTextLayout layout(ShownText(), font());
    LayOut(layout, area.width());
    // Only whole lines: a line cut through is read as another text.
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (line.position().y() + line.height() > area.height())
            break;
        line.draw(&painter, area.topLeft());
    }
}
