#include "window/CWinApp.h"

#include "l10n/Translate.h"
#include "window/VersionRecord.h"
#include "window/qt/Application.h"
#include "window/qt/DialogWindow.h"
#include "window/qt/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QUrl>

namespace {

// F1 in any window of the program, modal boxes included, is the help
// command. Watching the application sees the key before any widget does.
class HelpKeyFilter : public QObject {
public:
    HelpKeyFilter(CWinApp &app, QObject *parent)
        : QObject(parent)
        , m_app(app)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat()) {
                m_app.OnHelp();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CWinApp &m_app;
};

QPointer<QTranslator> g_qtTranslator;

} // namespace

struct CWinApp::Backend {
    QPointer<QObject> helpKey;
};

CWinApp::CWinApp(std::string appName)
    : m_strAppName(std::move(appName))
    , m_pBackend(std::make_unique<Backend>())
{
}

CWinApp::~CWinApp() = default;

int CWinApp::Run(int argc, char **argv)
{
    // The program reads no command line; Qt gets only the program's name.
    int qtArgc = argc > 0 ? 1 : 0;
    char *qtArgv[] = { argc > 0 ? argv[0] : nullptr, nullptr };
    QApplication application(qtArgc, qtArgv);
    InitApplication();
    if (InitInstance())
        return QApplication::exec();
    return 0;
}

void CWinApp::InitApplication()
{
    // The name stays the executable's: it captions every message box and
    // names the settings file, so both come from the same place.
    if (!m_strAppName.empty())
        QCoreApplication::setApplicationName(QString::fromLocal8Bit(m_strAppName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(ProgramVersion().fileVersion));
    QCoreApplication::setOrganizationName(QString::fromUtf8(ProgramVersion().companyName));
    // Wayland's app id: the desktop matches the window to its launcher by it.
    QGuiApplication::setDesktopFileName(QStringLiteral(BRINDLEWICK_APP_ID));
    LoadQtTranslations();
    // The run ends through the main window, not when its last window hides
    // (minimized to the tray, the main window is hidden).
    QApplication::setQuitOnLastWindowClosed(false);

    if (!m_pBackend->helpKey) {
        m_pBackend->helpKey = new HelpKeyFilter(*this, qApp); // goes with the QApplication
        qApp->installEventFilter(m_pBackend->helpKey);
    }
}

void LoadQtTranslations()
{
    // Qt's own texts (the file dialog's, the message boxes' buttons) in the
    // user's language, so they match the dates and numbers Qt already
    // shows in it. The program's own texts have no translations.
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator);
        delete g_qtTranslator;
    }
    auto *translator = new QTranslator(qApp); // goes with the QApplication
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        g_qtTranslator = translator;
    } else {
        delete translator;
    }
}

bool CWinApp::InitInstance()
{
    return false;
}

void CWinApp::OnHelp()
{
    // The help file beside the program where there is one; else the user
    // manual, where the package installs it. With neither, the help file's
    // name still goes to the desktop, which says that it found nothing.
    QString path = QFile::decodeName(QByteArray::fromStdString(HelpFilePath()));
    const QString manual = QFile::decodeName(QByteArray::fromStdString(ManualPath()));
    if (!QFileInfo::exists(path) && QFileInfo::exists(manual))
        path = manual;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        NoHelpViewer(QFile::encodeName(path).toStdString());
}

// Without xdg-open (or another launcher) Qt finds nothing to open the file
// with, and F1 would do nothing visible: the user is told where it is.
void CWinApp::NoHelpViewer(const std::string &path)
{
    // Over the box or window the user is in, else the main window.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner && m_pMainWnd)
        owner = QtWindow(*m_pMainWnd);
    MessageBox::Show(owner,
        QString::fromUtf8(Tr("No program was found to open the help with (the package xdg-utils provides "
                             "one). The manual is %1"))
            .arg(QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path)))),
        MessageBox::Kind::Warning);
}

std::string CWinApp::AppName()
{
    return QCoreApplication::applicationName().toStdString();
}

std::string CWinApp::ManualPath()
{
    return QFile::encodeName(QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                                 .filePath(QStringLiteral(BRINDLEWICK_MANUAL_FROM_BIN))))
        .toStdString();
}

std::string CWinApp::HelpFilePath()
{
    return QFile::encodeName(
        QDir(QCoreApplication::applicationDirPath()).filePath(QCoreApplication::applicationName())
        + QStringLiteral(".HLP"))
        .toStdString();
}

std::vector<std::string> CWinApp::ProgramArguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}
