// An edit field with a text limit, counted as the program counts the text it
// reads: in bytes of the locale's 8-bit encoding, whole characters.
//
// The field scrolls as any line edit does. A key press, an input method's
// text or a paste that would take the text past the limit is refused whole,
// with a beep: the field keeps what it had, and nothing is cut silently.
#pragma once

#include <QLineEdit>

class LimitedLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit LimitedLineEdit(QWidget *parent = nullptr);

    // The most bytes the field takes; 0 (the start) is no limit. Text
    // already in the field stays.
    void SetLimitText(qsizetype bytes);

    // Whether text is within the limit.
    bool FitsLimit(const QString &text) const;

    // The bytes of text in the locale's character set (nl_langinfo(CODESET)),
    // as a terminal in that locale gives them to the command line; UTF-8 in
    // a UTF-8 or the C locale. Sets ok to false, and gives what came before,
    // when a character has no bytes there.
    static QByteArray LocalBytes(QStringView text, bool *ok = nullptr);

signals:
    // A change was refused (after the beep). The field is in the middle of
    // undoing it: a slot must not change the field.
    void refused();

private:
    friend class LimitValidator;
    void Refuse();

    qsizetype m_nLimit = 0;
};
