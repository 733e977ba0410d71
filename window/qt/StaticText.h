// A static text control: plain text, top left, wrapped over as many lines
// as it has room for.
//
// Lines break between words where they can and inside a word where they
// must, so that a long path without spaces still shows whole. Text is never
// read as markup, and '&' is shown as it is. The text runs left to right
// whatever the user's language: the program's texts are English.
//
// A label that shows a path (SetShowsPath) cuts a path longer than it has
// room for in the middle, marked with "…", and keeps the file's name whole;
// a name that alone is too long loses the middle of its stem, keeping its
// start and its extension. Only lines it can show whole are drawn.
#pragma once

#include <QLabel>

class StaticText : public QLabel {
    Q_OBJECT

public:
    explicit StaticText(const QString &text, QWidget *parent = nullptr);

    void SetShowsPath(bool path)
    {
        m_bPath = path;
        update();
    }
    // The text as drawn: the text, or for a path too long the cut one.
    QString ShownText() const;
    // The room text takes on one line in font, measured as it is drawn (a
    // language's glyphs may come from another font than the dialog's).
    static QSize OneLineSize(const QString &text, const QFont &font);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool Fits(const QString &text) const;

    bool m_bPath = false;
};
