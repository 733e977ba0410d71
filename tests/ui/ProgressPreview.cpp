// Puts the progress window on screen over a stand-in main window, with a
// transform slowed down at the file layer, so that it can be looked at.
//
//     progress_preview [seconds [file name]]     (default 20, "annual report 2024.pdf")
#include "coding/FileTransform.h"
#include "files/posix/SysIo.h"
#include "res/resource.h"
#include "tests/support/SlowIo.h"
#include "tests/support/TestFiles.h"
#include "ui/TransformWatch.h"
#include "window/CDialog.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Refusals go to stderr, apart from the one-word result that main prints on stdout.
class Reporter : public TransformReporter {
public:
    void ReportRefusal(TransformRefusal refusal) override
    {
        std::fprintf(stderr, "%s\n", TransformRefusalMessage(refusal));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brindlewick")); // as the installed program is called
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const QString name
        = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("annual report 2024.pdf");

    // The main window's template, with the file's path.
    CDialog owner(IDD_MAIN_DIALOG);
    owner.SetDlgItemText(IDC_PATH, "/home/user/Documents/" + name.toStdString());
    owner.Create();

    TempFolder dir;
    const std::string file = dir.file(name.toStdString());
    const std::size_t size = 96 * 1024 * 1024;
    WriteFile(file, PatternBytes(size));
    const auto buffers = static_cast<long>(size / kTransformBufferSize);
    SlowIo io(std::chrono::microseconds(seconds * 1000000L / buffers));
    ScopedSysIo scoped(io);

    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword("preview");
    ws.DeriveKey();
    Reporter reporter;
    TransformResult result;
    {
        CTransformWatch watch(owner, name.toStdString());
        result = TransformFile(file, dir.folder(), ws.m_key, reporter, &watch);
    }
    std::printf("%s\n",
        result == TransformResult::Replaced        ? "replaced"
            : result == TransformResult::Cancelled ? "cancelled"
                                                   : "refused");
    return 0;
}
