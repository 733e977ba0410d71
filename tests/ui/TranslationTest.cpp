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

#include <QApplication>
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
};

void TranslationTest::windowTextsInTheLanguage_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("aboutCaption");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("English") << QByteArray("C.UTF-8") << QStringLiteral("OK man, I'm ready.")
                             << QStringLiteral("&OK") << QStringLiteral("About Brindlewick")
                             << QStringLiteral("Cannot open source file! Try to browse it again!");
    QTest::newRow("German") << QByteArray("de_DE.UTF-8") << QStringLiteral("Alles klar, ich bin fertig.")
                            << QStringLiteral("&OK") << QStringLiteral("Über Brindlewick")
                            << QStringLiteral(
                                   "Die Quelldatei kann nicht geöffnet werden! Bitte erneut auswählen!");
    QTest::newRow("Japanese") << QByteArray("ja_JP.UTF-8") << QStringLiteral("よし、終わったよ。")
                              << QStringLiteral("OK(&O)") << QStringLiteral("Brindlewick について")
                              << QStringLiteral("元のファイルを開けません! もう一度選び直してください!");
    QTest::newRow("Arabic") << QByteArray("ar_EG.UTF-8") << QStringLiteral("تمام يا صديقي، انتهيت.")
                            << QStringLiteral("&موافق") << QStringLiteral("حول Brindlewick")
                            << QStringLiteral("تعذر فتح الملف المصدر! حاول اختياره مرة أخرى!");
}

void TranslationTest::windowTextsInTheLanguage()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, notice);
    QFETCH(QString, ok);
    QFETCH(QString, aboutCaption);
    QFETCH(QString, refusal);
    TempFolder locales;
    if (locale != "C.UTF-8") {
        qputenv("LOCPATH", QByteArray::fromStdString(locales.path()));
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
            { QStringLiteral("-i"), QString::fromLatin1(locale.left(locale.indexOf('.'))),
                QStringLiteral("-f"), QStringLiteral("UTF-8"),
                QString::fromStdString(locales.file(locale.toStdString())) });
        localedef.waitForFinished(60000);
    }
    // As the program starts: the locale from the environment.
    if (!std::setlocale(LC_ALL, locale.constData()))
        QSKIP("localedef (package locales) could not make the locale");

    CReadyDlg ready(nullptr);
    ready.Create();
    QCOMPARE(ready.GetDlgItemText(IDOK), ok);
    QStringList labels;
    for (const QLabel *label : ready.findChildren<QLabel *>())
        labels << label->text();
    QVERIFY2(labels.contains(notice), qPrintable(labels.join(u'|')));

    CAboutDlg about(nullptr);
    about.Create();
    QCOMPARE(about.windowTitle(), aboutCaption);
    QCOMPARE(about.GetDlgItemText(IDOK), ok);

    // What the main window's box says when the file cannot be opened.
    QCOMPARE(QString::fromUtf8(TransformRefusalMessage(TransformRefusal::CannotOpenSource)), refusal);
}

QTEST_MAIN(TranslationTest)
#include "TranslationTest.moc"
