// The path label: a path too long for it is cut, never a line drawn that
// the label cannot show whole, and the file's name (its extension at least)
// always in sight.
#include "window/qt/StaticText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

namespace {

// Widths in average characters and heights in the font's heights, as dialog
// units count them: the main window's label (181 by 28) is 45 by 3.5.
struct Size {
    int chars;
    double lines;
};

QString Repeat(const QString &part, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += part.arg(i);
    return text;
}

// The rows of the label's image that hold any ink.
int LowestInkedRow(const QImage &image, QRgb background)
{
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                return y;
        }
    }
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(Size)

class StaticTextTest : public QObject {
    Q_OBJECT

private slots:
    void pathShowsWholeLinesAndTheName_data();
    void pathShowsWholeLinesAndTheName();
};

void StaticTextTest::pathShowsWholeLinesAndTheName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Size>("size");
    QTest::addColumn<QString>("end"); // what the shown text must end with
    QTest::addColumn<bool>("cut");

    const QString longFolder = Repeat(QStringLiteral("/folder%1"), 30);
    const QString longStem = Repeat(QStringLiteral("chapter%1-"), 25) + QStringLiteral("final");
    const QString wordy = Repeat(QStringLiteral("minutes of meeting %1 "), 12) + QStringLiteral("approved");
    QTest::newRow("short: whole") << "/home/user"
                                  << "p1.bin" << Size { 45, 3.5 } << "/home/user/p1.bin" << false;
    QTest::newRow("long folder, the name fits") << longFolder << "the-quarterly-report.ods"
                                                << Size { 45, 3.5 } << "/the-quarterly-report.ods" << true;
    // Names longer than the label, at widths about the main window's: where
    // the lines break moves with the width.
    const struct {
        const char *row;
        QString folder;
        QString name;
        QString end;
    } names[] = {
        { "a name longer than the label", QStringLiteral("/home/user"), longStem + ".ods",
            QStringLiteral(".ods") },
        { "and a long folder", longFolder, longStem + ".ods", QStringLiteral(".ods") },
        { "a long name with spaces", QStringLiteral("/home/user"), wordy + ".docx", QStringLiteral(".docx") },
        { "no extension: the end of the name", QStringLiteral("/home/user"), longStem,
            QStringLiteral("final") },
    };
    for (const auto &n : names) {
        for (const int chars : { 36, 41, 45, 50, 55 })
            QTest::addRow("%s, %d wide", n.row, chars)
                << n.folder << n.name << Size { chars, 3.5 } << n.end << true;
    }
    QTest::newRow("a narrow label") << "/home/user" << longStem + ".pdf" << Size { 20, 3.5 } << ".pdf"
                                    << true;
    QTest::newRow("a label of one line and a half")
        << longFolder << longStem + ".pdf" << Size { 45, 1.5 } << ".pdf" << true;
    QTest::newRow("a label of two lines exactly")
        << longFolder << longStem + ".tar" << Size { 30, 2.0 } << ".tar" << true;
}

void StaticTextTest::pathShowsWholeLinesAndTheName()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(Size, size);
    QFETCH(QString, end);
    QFETCH(bool, cut);

    QWidget window;
    StaticText label(QString(), &window);
    const QFontMetrics fm(label.font());
    label.resize(size.chars * fm.averageCharWidth(), static_cast<int>(size.lines * fm.height()));
    label.SetShowsPath(true);
    const QString path = folder + u'/' + name;
    label.setText(path);

    const QString shown = label.ShownText();
    const QRect area = label.contentsRect();
    // The lines as a painter lays them out, wrapped where the label wraps.
    const QRect needed = fm.boundingRect(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shown);
    QVERIFY2(needed.height() <= area.height(),
        qPrintable(QStringLiteral("%1 high for %2: %3").arg(needed.height()).arg(area.height()).arg(shown)));
    QVERIFY2(shown.endsWith(end), qPrintable(shown));
    QCOMPARE(shown.contains(QChar(0x2026)), cut);
    // The start of the name shows too.
    QVERIFY2(shown.contains(name.left(std::min<qsizetype>(name.size(), 4))), qPrintable(shown));

    // What is drawn is what was measured: nothing below its last line.
    QImage drawn(label.size(), QImage::Format_RGB32);
    const QRgb background = qRgb(255, 255, 255);
    drawn.fill(background);
    label.setAutoFillBackground(false);
    label.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    const int lowest = LowestInkedRow(drawn, background);
    QVERIFY(lowest >= 0);
    QVERIFY2(lowest < area.top() + needed.height(),
        qPrintable(
            QStringLiteral("ink at row %1, lines end at %2").arg(lowest).arg(area.top() + needed.height())));
}

QTEST_MAIN(StaticTextTest)
#include "StaticTextTest.moc"
