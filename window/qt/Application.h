// What the application object does on Qt beyond CWinApp's interface.
#pragma once

// Qt's translations (qtbase) for QLocale(), in place of any loaded before;
// none when Qt has none for that language. Needs the QApplication.
void LoadQtTranslations();
