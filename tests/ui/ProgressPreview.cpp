// Puts the progress window on screen over a stand-in main window, with a
// transform slowed down at the file layer, so that it can be looked at.
//
//     progress_preview [seconds [file name]]     (default 20, "annual report 2024.pdf")
#include "coding/FileTransform.h"
#include "files/posix/SysIo.h"
#include "tests/support/SlowIo.h"
#include "tests/support/TestFiles.h"
#include "ui/TransformWatch.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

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

    // Roughly the main window's size and controls.
    QDialog owner;
    owner.setWindowTitle(QStringLiteral("Brindlewick"));
    owner.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    owner.setFixedSize(323, 293);
    auto *group = new QGroupBox(&owner);
    group->setGeometry(10, 11, 302, 270);
    auto *path = new QLabel(QStringLiteral("/home/user/Documents/") + name, &owner);
    path->setGeometry(25, 29, 272, 45);
    path->setWordWrap(true);
    (new QLabel(QStringLiteral("Password :"), &owner))->setGeometry(45, 84, 80, 21);
    (new QLineEdit(&owner))->setGeometry(66, 112, 189, 21);
    (new QPushButton(QStringLiteral("Browse Directory"), &owner))->setGeometry(81, 153, 159, 23);
    (new QPushButton(QStringLiteral("Encode / Decode"), &owner))->setGeometry(81, 197, 159, 23);
    (new QPushButton(QStringLiteral("Exit"), &owner))->setGeometry(81, 241, 159, 23);
    owner.show();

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
        CTransformWatch watch(&owner, name);
        result = TransformFile(file, dir.folder(), ws.m_key, reporter, &watch);
    }
    std::printf("%s\n",
        result == TransformResult::Replaced        ? "replaced"
            : result == TransformResult::Cancelled ? "cancelled"
                                                   : "refused");
    return 0;
}
