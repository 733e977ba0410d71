// The program's windows at the desktop's font size: the main window, the
// completion notice and the About box grow with the font, keep the shape of
// their templates, and show every text whole.
//
// The desktop's font is set as a platform theme hands it to Qt: as the
// application font, before any window is built (qt6ct does the same through
// its theme plugin; desktop-font-check.sh takes screenshots with qt6ct
// itself).
#include "CAboutDlg.h"
#include "CCipherApp.h"
#include "CCipherDlg.h"
#include "CReadyDlg.h"
#include "TestFiles.h"
#include "resource.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <climits>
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
    Look look { dlg.size(), {} };
    QList<const QWidget *> controls;
    for (const QWidget *child : dlg.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            controls << child;
    }
    for (const QWidget *control : controls) {
        if (const QString why = Clipped(control); !why.isEmpty())
            look.problems << why;
        if (!dlg.rect().contains(control->geometry()))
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

} // namespace

class DesktopFontTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void windowsFollowTheFont_data();
    void windowsFollowTheFont();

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
    std::vector<Look> looks;
    for (int points : { 9, 16 }) {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
        std::unique_ptr<CDialog> dlg;
        switch (templateId) {
        case IDD_MAIN_DIALOG: {
            auto main = std::make_unique<CCipherDlg>();
            // A path of a usual length, over two lines of the label.
            main->SetDlgItemText(
                IDC_PATH, QStringLiteral("/home/someone/Documents/letters/2024/to the bank.txt"));
            dlg = std::move(main);
            break;
        }
        case IDD_READY:
            dlg = std::make_unique<CReadyDlg>(nullptr);
            break;
        default:
            dlg = std::make_unique<CAboutDlg>(nullptr);
            break;
        }
        QCOMPARE(QFontInfo(dlg->font()).pointSize(), points);
        const Look look = LookAt(*dlg);
        QVERIFY2(look.problems.isEmpty(),
            qPrintable(
                QStringLiteral("at %1 points: ").arg(points) + look.problems.join(QStringLiteral("; "))));
        looks.push_back(look);
    }
    // Grown with the font, in both directions alike: the template's shape.
    const QSize small = looks[0].size;
    const QSize large = looks[1].size;
    QVERIFY2(large.width() > small.width() * 3 / 2 && large.height() > small.height() * 3 / 2,
        qPrintable(QStringLiteral("%1x%2 at 9 points, %3x%4 at 16")
                       .arg(small.width())
                       .arg(small.height())
                       .arg(large.width())
                       .arg(large.height())));
    const double smallShape = double(small.width()) / small.height();
    const double largeShape = double(large.width()) / large.height();
    QVERIFY(qAbs(largeShape - smallShape) < 0.1 * smallShape);
}

QTEST_MAIN(DesktopFontTest)
#include "DesktopFontTest.moc"
