// The program's icon on a screen at 200 % (run with QT_SCALE_FACTOR=2): the
// window's, the tray's and those in the About box and the notice are drawn
// from the scalable drawing for the screen's pixels, not the 32 pixel
// picture scaled up.
#include "res/resource.h"
#include "tests/support/TestFiles.h"
#include "tests/window/FakeNotifyArea.h"
#include "ui/CAboutDlg.h"
#include "ui/CCipherDlg.h"
#include "ui/CReadyDlg.h"
#include "window/qt/DialogWindow.h"

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <memory>

namespace {

// The drawing, rendered at size pixels.
QImage Drawing(int size)
{
    QImageReader reader(QStringLiteral(":/icons/brindlewick.svg"));
    // The size is set before reading, so the drawing is rendered at that size and not scaled
    // afterwards.
    reader.setScaledSize(QSize(size, size));
    return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// How far two pictures of the same size are apart: the largest difference
// of any channel of any pixel.
int Distance(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    // Both pictures get the same format, so that their channels can be compared. Premultiplied, a
    // fully transparent pixel has no colour left that could count as a difference.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            // For example, red 10 against 12 and blue 30 against 25, with the rest equal, gives 5.
            worst = std::max({ worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    }
    return worst;
}

QPixmap IconIn(const QWidget &dialog)
{
    // The first label with a picture is taken. Without one the result is a null pixmap, which
    // fails the size check in the test.
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!label->pixmap().isNull())
            return label->pixmap();
    }
    return {};
}

enum class Where { Window, Tray, AboutBox, Notice };

} // namespace

Q_DECLARE_METATYPE(Where)

class IconScaleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void drawnForTheScreensPixels_data();
    void drawnForTheScreensPixels();

private:
    std::unique_ptr<TempFolder> m_config;
};

void IconScaleTest::initTestCase()
{
    m_config = std::make_unique<TempFolder>();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config->path()));
    // Fails unless the test runs with QT_SCALE_FACTOR=2, as the sizes expected below hold only for
    // that ratio.
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
}

void IconScaleTest::drawnForTheScreensPixels_data()
{
    QTest::addColumn<Where>("where");
    QTest::newRow("window icon") << Where::Window;
    QTest::newRow("tray icon") << Where::Tray;
    QTest::newRow("About box") << Where::AboutBox;
    QTest::newRow("notice") << Where::Notice;
}

void IconScaleTest::drawnForTheScreensPixels()
{
    QFETCH(Where, where);

    FakeNotifyAreaScope fake;
    CCipherDlg main;
    main.Create();
    QVERIFY(QTest::qWaitForWindowExposed(QtWindow(main)));
    QPixmap shown;
    switch (where) {
    case Where::Window:
        shown = QtWindow(main)->windowIcon().pixmap(QSize(32, 32), 2.0);
        break;
    case Where::Tray:
        QtWindow(main)->windowHandle()->setWindowStates(Qt::WindowMinimized);
        // The tray icon appears only once the change of state has been handled, hence the retry.
        QTRY_COMPARE(fake.area.icons.size(), 1u);
        shown = fake.area.icons.front()->icon.pixmap(QSize(32, 32), 2.0);
        break;
    case Where::AboutBox: {
        CAboutDlg about(&main);
        // Created without a modal loop, so the picture can be copied out before the box is ended.
        about.Create();
        shown = IconIn(*QtWindow(about));
        about.EndDialog(IDCANCEL);
        break;
    }
    case Where::Notice: {
        CReadyDlg notice(&main);
        notice.Create();
        shown = IconIn(*QtWindow(notice));
        notice.EndDialog(IDCANCEL);
        break;
    }
    }
    main.EndDialog(IDCANCEL);

    // 64 real pixels at a ratio of 2 make 32 on the layout. A plain 32 pixel picture fails the
    // next check.
    QCOMPARE(shown.deviceIndependentSize().toSize(), QSize(32, 32));
    QCOMPARE(shown.size(), QSize(64, 64));
    // A small picture scaled up to 64 pixels passes both size checks and is caught only here.
    // Differences of up to 2 in a channel are let through.
    QVERIFY2(Distance(shown.toImage(), Drawing(64)) <= 2, "not the drawing at 64 pixels");
}

QTEST_MAIN(IconScaleTest)
#include "IconScaleTest.moc"
