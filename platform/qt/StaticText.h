// A static text control: plain text, top left, wrapped over as many lines
// as it has room for.
//
// Lines break between words where they can and inside a word where they
// must, so that a long path without spaces still shows whole. Text is never
// read as markup, and '&' is shown as it is.
#pragma once

#include <QLabel>

class StaticText : public QLabel {
    Q_OBJECT

public:
    explicit StaticText(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
