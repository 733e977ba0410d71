// The program's own texts are English: its windows, its message boxes and
// its menu run left to right in every language, so that "Password :" and a
// path keep their punctuation in place. Qt's own dialogs (the file dialog)
// follow the user's language, right to left where it reads so.
#pragma once

#include <QWidget>

inline void KeepLeftToRight(QWidget *window)
{
    window->setLayoutDirection(Qt::LeftToRight);
}
