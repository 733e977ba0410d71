// An edit field with a text limit, counted as the program counts the text it
// reads: in bytes of the locale's 8-bit encoding, whole characters.
//
// The field scrolls as any line edit does. A key press, an input method's
// text, a paste or a drop that would take the text past the limit, or that
// holds a control character (a line break, a tab, C0, DEL or C1) or a line
// or paragraph separator, is refused whole, with a beep: the field keeps
// what it had, and nothing is cut silently. The command line reads one line
// of plain text, so every text the field takes is one it can take too. A
// key pressed with Alt, Super or Ctrl types nothing (see KeyChord.h); the
// field's own keys (Ctrl+V, Ctrl+Z, Ctrl+Left) still work, and any other
// chord goes on to the window.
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
    // Whether text holds a character the field never takes: a control
    // character (C0, DEL, C1) or a line or paragraph separator.
    static bool HoldsControlCharacter(QStringView text);

    // The bytes of text in the locale's character set (nl_langinfo(CODESET)),
    // as a terminal in that locale gives them to the command line; UTF-8 in
    // a UTF-8 or the C locale. Whole characters only: the longest start of
    // text whose characters all have bytes there and that fits in limit
    // bytes (0: no limit). whole tells whether that is all of text. The
    // field measures its text with it and the program reads the password
    // with it, so both count the same bytes; text may be a password, and no
    // copy of it is left behind.
    static QByteArray LocalBytes(QStringView text, qsizetype limit = 0, bool *whole = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

signals:
    // A change was refused (after the beep). The field is in the middle of
    // undoing it: a slot must not change the field.
    void refused();

private:
    friend class LimitValidator;
    void Refuse();

    qsizetype m_nLimit = 0;
};
