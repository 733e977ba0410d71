/*
 * Paints a label's text itself, since QLabel's own word wrap would not break inside a long word.
 */
#include "StaticText.h"

#include <QPainter>
#include <QTextOption>

StaticText::StaticText(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Painting wraps through its own option; this setting still steers QLabel's size hints.
    setWordWrap(true);
}

void StaticText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(QRectF(contentsRect()), text(), option);
}
