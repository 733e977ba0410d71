// The program's windows at the desktop's font size: the main window, the
// completion notice and the About box grow with the font, keep the shape of
// their templates, and show every text whole.
//
// The desktop's font comes two ways: set as the application font before any
// window is built, as a platform theme hands it to Qt; and through qt6ct
// itself, a real platform theme, in a child run of this test (a theme's font
// is read once, when the application starts). desktop-font-check.sh takes
// screenshots with qt6ct on a real X11 display.
#include "res/resource.h"
#include "tests/support/TestFiles.h"
#include "ui/CAboutDlg.h"
#include "ui/CCipherApp.h"
#include "ui/CCipherDlg.h"
#include "ui/CReadyDlg.h"
#include "window/qt/DialogWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

// Why a control's text would not show whole in its rectangle, or empty.
QString Clipped(const QWidget *control)
{
    const QFontMetrics fm(control->font());
    if (auto *button = qobject_cast<const QPushButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (fm.horizontalAdvance(button->text()) > room.width() || fm.height() > room.height())
            return QStringLiteral("button \"%1\" has %2x%3 for its text")
                .arg(button->text())
                .arg(room.width())
                .arg(room.height());
    } else if (auto *edit = qobject_cast<const QLineEdit *>(control)) {
        if (edit->minimumSizeHint().height() > edit->height())
            return QStringLiteral("edit field %1 high, its text needs %2")
                .arg(edit->height())
                .arg(edit->minimumSizeHint().height());
    } else if (auto *label = qobject_cast<const QLabel *>(control)) {
        const QRect room = label->contentsRect();
        if (!label->pixmap().isNull()) {
            const QSize picture = label->pixmap().deviceIndependentSize().toSize();
            if (picture.width() > room.width() || picture.height() > room.height())
                return QStringLiteral("icon larger than its control");
            return {};
        }
        // Wrapped between words: a word broken in two would not count as
        // whole either.
        const QRect needed
            = fm.boundingRect(QRect(0, 0, room.width(), INT_MAX), Qt::TextWordWrap, label->text());
        if (needed.width() > room.width() || needed.height() > room.height())
            return QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                .arg(label->text())
                .arg(needed.width())
                .arg(needed.height())
                .arg(room.width())
                .arg(room.height());
    }
    return {};
}

struct Look {
    QSize size;
    QStringList problems;
};

// Each control's text fits; no two controls overlap but the group box that
// frames them; all lie inside the window.
Look LookAt(const CDialog &dlg)
{
    Look look { QtWindow(dlg)->size(), {} };
    QList<const QWidget *> controls;
    for (const QWidget *child :
        QtWindow(dlg)->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            controls << child;
    }
    for (const QWidget *control : controls) {
        if (const QString why = Clipped(control); !why.isEmpty())
            look.problems << why;
        if (!QtWindow(dlg)->rect().contains(control->geometry()))
            look.problems << QStringLiteral("%1 outside the window").arg(control->metaObject()->className());
        if (qobject_cast<const QGroupBox *>(control))
            continue;
        for (const QWidget *other : controls) {
            if (other != control && !qobject_cast<const QGroupBox *>(other)
                && control->geometry().intersects(other->geometry()) && control < other)
                look.problems << QStringLiteral("%1 and %2 overlap")
                                     .arg(control->metaObject()->className(),
                                         other->metaObject()->className());
        }
    }
    return look;
}

// The window of templateId as the program builds it.
std::unique_ptr<CDialog> MakeWindow(int templateId)
{
    switch (templateId) {
    case IDD_MAIN_DIALOG: {
        auto main = std::make_unique<CCipherDlg>();
        // A path of a usual length, over two lines of the label.
        main->SetDlgItemText(IDC_PATH, "/home/someone/Documents/letters/2024/to the bank.txt");
        return main;
    }
    case IDD_READY:
        return std::make_unique<CReadyDlg>(nullptr);
    default:
        return std::make_unique<CAboutDlg>(nullptr);
    }
}

struct Measured {
    int points = 0; // of the window's font
    Look look;
};

// Small (9 points) and large (16): grown with the font, in both directions
// alike, which keeps the template's shape; every text whole at both.
void CheckGrowth(const Measured &small, const Measured &large)
{
    for (const Measured *m : { &small, &large }) {
        QVERIFY2(m->look.problems.isEmpty(),
            qPrintable(QStringLiteral("at %1 points: ").arg(m->points)
                + m->look.problems.join(QStringLiteral("; "))));
    }
    QCOMPARE(small.points, 9);
    QCOMPARE(large.points, 16);
    const QSize a = small.look.size;
    const QSize b = large.look.size;
    QVERIFY2(b.width() > a.width() * 3 / 2 && b.height() > a.height() * 3 / 2,
        qPrintable(QStringLiteral("%1x%2 at 9 points, %3x%4 at 16")
                       .arg(a.width())
                       .arg(a.height())
                       .arg(b.width())
                       .arg(b.height())));
    const double smallShape = double(a.width()) / a.height();
    const double largeShape = double(b.width()) / b.height();
    QVERIFY(qAbs(largeShape - smallShape) < 0.1 * smallShape);
}

// The child run: builds one window with the theme's font and prints what
// it measured.
int MeasureAndPrint(int templateId)
{
    theApp.InitApplication();
    const std::unique_ptr<CDialog> dlg = MakeWindow(templateId);
    const Look look = LookAt(*dlg);
    std::printf(
        "%d %d %d\n", QFontInfo(QtWindow(*dlg)->font()).pointSize(), look.size.width(), look.size.height());
    for (const QString &problem : look.problems)
        std::printf("%s\n", qPrintable(problem));
    return 0;
}

} // namespace

class DesktopFontTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void windowsFollowTheFont_data();
    void windowsFollowTheFont();
    void windowsFollowQt6ctsFont_data();
    void windowsFollowQt6ctsFont();

private:
    QFont m_font;
};

void DesktopFontTest::initTestCase()
{
    m_font = QApplication::font();
    theApp.InitApplication();
}

void DesktopFontTest::cleanup()
{
    QApplication::setFont(m_font);
}

void DesktopFontTest::windowsFollowTheFont_data()
{
    QTest::addColumn<int>("templateId");
    QTest::newRow("main window") << IDD_MAIN_DIALOG;
    QTest::newRow("notice") << IDD_READY;
    QTest::newRow("About box") << IDD_ABOUTBOX;
}

void DesktopFontTest::windowsFollowTheFont()
{
    QFETCH(int, templateId);

    TempFolder config;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
    std::vector<Measured> measured;
    for (int points : { 9, 16 }) {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
        const std::unique_ptr<CDialog> dlg = MakeWindow(templateId);
        measured.push_back({ QFontInfo(QtWindow(*dlg)->font()).pointSize(), LookAt(*dlg) });
    }
    CheckGrowth(measured[0], measured[1]);
}

void DesktopFontTest::windowsFollowQt6ctsFont_data()
{
    windowsFollowTheFont_data();
}

void DesktopFontTest::windowsFollowQt6ctsFont()
{
    QFETCH(int, templateId);

    const QString plugin
        = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqt6ct.so");
    if (!QFileInfo::exists(plugin))
        QSKIP(qPrintable(QStringLiteral("no qt6ct here (%1): install qt6ct").arg(plugin)));

    std::vector<Measured> measured;
    for (int points : { 9, 16 }) {
        TempFolder config;
        QVERIFY(QDir().mkpath(QString::fromStdString(config.file("qt6ct"))));
        std::ofstream(config.file("qt6ct/qt6ct.conf"))
            << "[Appearance]\nstyle=Fusion\n[Fonts]\ngeneral=\"DejaVu Sans," << points
            << ",-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config.path()));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--measure"), QString::number(templateId) });
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QStringList lines
            = QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        const QStringList numbers = lines.takeFirst().split(u' ');
        QCOMPARE(numbers.size(), 3);
        measured.push_back({ numbers[0].toInt(), { QSize(numbers[1].toInt(), numbers[2].toInt()), lines } });
    }
    CheckGrowth(measured[0], measured[1]);
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) {
        QApplication app(argc, argv);
        return MeasureAndPrint(std::atoi(argv[2]));
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    DesktopFontTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "DesktopFontTest.moc"
