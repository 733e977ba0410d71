// The window's own texts in the user's language: the dialog templates'
// captions, buttons and labels and the message boxes' texts come from the
// catalogue of the locale's language, which the build made beside the
// program (this test runs from the program's folder, so it finds them
// where the program does). Each language has a locale of its own, made
// with localedef into a private folder where the system has none: gettext
// keeps what it found for a locale, as the program, which never changes
// its language, may.
#include "coding/FileTransform.h"
#include "l10n/Translate.h"
#include "res/resource.h"
#include "tests/support/TestFiles.h"
#include "ui/CAboutDlg.h"
#include "ui/CReadyDlg.h"
#include "window/CDialog.h"
#include "window/ProgressWindow.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/ProgressPane.h"
#include "window/qt/StaticText.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <clocale>

class TranslationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { BindCatalogues(); }
    void cleanup()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        qunsetenv("LOCPATH");
    }
    void windowTextsInTheLanguage_data();
    void windowTextsInTheLanguage();
    void oneLineLabelsShowTheirWholeText_data();
    void oneLineLabelsShowTheirWholeText();
    void countedTextTakesTheFormOfItsNumber_data();
    void countedTextTakesTheFormOfItsNumber();
};

namespace {

// Makes locale with localedef into locales where the system has none and
// sets it, as the program starts; false when it cannot be had.
bool UseLocale(const QByteArray &locale, const TempFolder &locales)
{
    if (locale != "C.UTF-8") {
        qputenv("LOCPATH", QByteArray::fromStdString(locales.path()));
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
            { QStringLiteral("-i"), QString::fromLatin1(locale.left(locale.indexOf('.'))),
                QStringLiteral("-f"), QStringLiteral("UTF-8"),
                QString::fromStdString(locales.file(locale.toStdString())) });
        localedef.waitForFinished(60000);
    }
    return std::setlocale(LC_ALL, locale.constData()) != nullptr;
}

// The pixels of image darker than its background.
int Ink(const QImage &image)
{
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) + 60 < qGray(background))
                ++ink;
    return ink;
}

} // namespace

void TranslationTest::windowTextsInTheLanguage_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("aboutCaption");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("English") << QByteArray("C.UTF-8") << QStringLiteral("OK man, I'm ready.")
                             << QStringLiteral("&OK") << QStringLiteral("About Brindlewick")
                             << QStringLiteral("Cannot open source file! Try to browse it again!")
                             << QStringLiteral("&Cancel");
    QTest::newRow("German") << QByteArray("de_DE.UTF-8") << QStringLiteral("Alles klar, ich bin fertig.")
                            << QStringLiteral("&OK") << QStringLiteral("Über Brindlewick")
                            << QStringLiteral(
                                   "Die Quelldatei kann nicht geöffnet werden! Bitte erneut auswählen!")
                            << QStringLiteral("&Abbrechen");
    QTest::newRow("Japanese") << QByteArray("ja_JP.UTF-8") << QStringLiteral("よし、終わったよ。")
                              << QStringLiteral("OK(&O)") << QStringLiteral("Brindlewick について")
                              << QStringLiteral("元のファイルを開けません! もう一度選び直してください!")
                              << QStringLiteral("キャンセル(&C)");
    QTest::newRow("Arabic") << QByteArray("ar_EG.UTF-8") << QStringLiteral("تمام يا صديقي، انتهيت.")
                            << QStringLiteral("&موافق") << QStringLiteral("حول Brindlewick")
                            << QStringLiteral("تعذر فتح الملف المصدر! حاول اختياره مرة أخرى!")
                            << QStringLiteral("&إلغاء");
}

void TranslationTest::windowTextsInTheLanguage()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, notice);
    QFETCH(QString, ok);
    QFETCH(QString, aboutCaption);
    QFETCH(QString, refusal);
    QFETCH(QString, cancel);
    TempFolder locales;
    if (!UseLocale(locale, locales))
        QSKIP("localedef (package locales) could not make the locale");

    CReadyDlg ready(nullptr);
    ready.Create();
    QCOMPARE(QString::fromStdString(ready.GetDlgItemText(IDOK)), ok);
    QStringList labels;
    for (const QLabel *label : QtWindow(ready)->findChildren<QLabel *>())
        labels << label->text();
    QVERIFY2(labels.contains(notice), qPrintable(labels.join(u'|')));

    CAboutDlg about(nullptr);
    about.Create();
    QCOMPARE(QtWindow(about)->windowTitle(), aboutCaption);
    QCOMPARE(QString::fromStdString(about.GetDlgItemText(IDOK)), ok);

    // What the main window's box says when the file cannot be opened.
    QCOMPARE(QString::fromUtf8(TransformRefusalMessage(TransformRefusal::CannotOpenSource)), refusal);

    // The progress window's button, which the user may need to find fast.
    CReadyDlg owner(nullptr);
    owner.Create();
    ProgressWindow progress(owner, "file", "0 B of 1 B");
    QStringList buttons;
    for (const QPushButton *button : progress.Window().findChildren<QPushButton *>())
        buttons << button->text();
    QVERIFY2(buttons.contains(cancel), qPrintable(buttons.join(u'|')));
}

void TranslationTest::oneLineLabelsShowTheirWholeText_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("dialog");
    for (const char *locale : { "C.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", "ar_EG.UTF-8" }) {
        QTest::addRow("main window, %s", locale) << QByteArray(locale) << IDD_MAIN_DIALOG;
        QTest::addRow("About box, %s", locale) << QByteArray(locale) << IDD_ABOUTBOX;
    }
}

// A label with room for one line shows all of its text: all the ink that
// the text leaves on a line with no end falls inside the label, and the
// label draws it (a word wrapped to a second line it has no room for would
// not be drawn at all).
void TranslationTest::oneLineLabelsShowTheirWholeText()
{
    QFETCH(QByteArray, locale);
    QFETCH(int, dialog);
    TempFolder locales;
    if (!UseLocale(locale, locales))
        QSKIP("localedef (package locales) could not make the locale");
    CDialog window(dialog);
    window.Create();
    for (StaticText *label : QtWindow(window)->findChildren<StaticText *>()) {
        if (label->text().isEmpty() || label->height() >= 2 * label->fontMetrics().height())
            continue;
        const QImage shown = label->grab().toImage();
        StaticText free(label->text());
        free.setFont(label->font());
        free.resize(2000, label->height());
        const QImage whole = free.grab().toImage();
        const QImage within = whole.copy(0, 0, shown.width(), shown.height());
        QVERIFY2(Ink(whole) > 0, qPrintable(label->text()));
        QCOMPARE(Ink(within), Ink(whole));
        QCOMPARE(Ink(shown), Ink(whole));
    }
}

void TranslationTest::countedTextTakesTheFormOfItsNumber_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<qulonglong>("files");
    QTest::addColumn<QString>("report");
    const struct {
        const char *locale;
        qulonglong files;
        const char *report;
    } cases[] = {
        { "C.UTF-8", 1, "ended by SIGTERM; 1 of 1 file was changed:" },
        { "C.UTF-8", 2, "ended by SIGTERM; 1 of 2 files were changed:" },
        { "de_DE.UTF-8", 1, "durch SIGTERM beendet; 1 von 1 Datei wurde geändert:" },
        { "de_DE.UTF-8", 3, "durch SIGTERM beendet; 1 von 3 Dateien wurden geändert:" },
        { "ja_JP.UTF-8", 1, "SIGTERM で終了しました。1 個のファイルのうち 1 個を変更しました:" },
        { "ar_EG.UTF-8", 1, "انتهى بـ SIGTERM؛ تغيّر 1 من ملف واحد:" },
        { "ar_EG.UTF-8", 2, "انتهى بـ SIGTERM؛ تغيّر 1 من ملفين:" },
        { "ar_EG.UTF-8", 7, "انتهى بـ SIGTERM؛ تغيّر 1 من 7 ملفات:" },
        { "ar_EG.UTF-8", 42, "انتهى بـ SIGTERM؛ تغيّر 1 من 42 ملفًا:" },
        { "ar_EG.UTF-8", 200, "انتهى بـ SIGTERM؛ تغيّر 1 من 200 ملف:" },
    };
    for (const auto &c : cases)
        QTest::addRow("%s, %llu", c.locale, c.files)
            << QByteArray(c.locale) << c.files << QString::fromUtf8(c.report);
}

// The command line's report of an interrupted run, in the form each
// language has for the number of files: the catalogue's plural forms, its
// rule for choosing one, and English's two where there is no catalogue.
void TranslationTest::countedTextTakesTheFormOfItsNumber()
{
    QFETCH(QByteArray, locale);
    QFETCH(qulonglong, files);
    QFETCH(QString, report);
    TempFolder locales;
    if (!UseLocale(locale, locales))
        QSKIP("localedef (package locales) could not make the locale");
    const std::string text = Fill(TrN("ended by SIG%1; %2 of %3 file was changed:",
                                      "ended by SIG%1; %2 of %3 files were changed:", files),
        { "TERM", "1", std::to_string(files) });
    QCOMPARE(QString::fromStdString(text), report);
}

QTEST_MAIN(TranslationTest)
#include "TranslationTest.moc"
