// A password field that lets nothing of the password out.
//
// QLineEdit in password mode already shows bullets, answers a screen
// reader's request for its text with nothing and refuses copy, cut and
// drag. What it still gives away: the text-changed events it sends to
// screen readers carry the typed characters, a clearing sends the whole
// password, and an input method asking for the text around the cursor is
// told the real text (input methods keep it for their suggestions).
//
// KeepSecret closes both: every text event of a masked line edit goes out
// with one bullet per character (what a masked desktop field announces),
// the input method is told nothing of the text, and copy and cut are
// refused with a beep, the text left as it was. The field's own edit
// menu goes too: its context menu request goes on to the window, whose
// window menu it then opens.
#pragma once

class QLineEdit;

// For a field in QLineEdit::Password (or PasswordEchoOnEdit, NoEcho) mode;
// the events are masked for every such field from the first call on.
void KeepSecret(QLineEdit *field);
