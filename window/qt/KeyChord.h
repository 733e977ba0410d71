// Keys pressed with Alt, Super (Meta) or Ctrl.
//
// Such a chord is an access key or a shortcut, never text to type, even
// where the keyboard gives it a character (Alt+B gives "b"): a password
// field that took it would hold a letter the user never saw go in.
#pragma once

class QKeyEvent;

// Whether event is a key pressed with Alt, Meta or Ctrl that carries text.
bool IsCharacterChord(const QKeyEvent *event);
