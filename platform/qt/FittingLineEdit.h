// An edit field that does not scroll: it takes only as much text as its
// visible width shows, and refuses a key press or a paste that would not
// fit. What is shown counts, so in password mode every character takes the
// width of one mask character.
#pragma once

#include <QLineEdit>

class FittingLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit FittingLineEdit(QWidget *parent = nullptr);

    // Whether text, shown as this field shows it, fits without scrolling.
    bool Fits(const QString &text) const;
};
