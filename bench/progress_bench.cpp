// What watching a transform costs: TransformFile with CTransformWatch (as
// the main window runs it, progress window included once it is due) against
// TransformFile with no progress at all, in the same run, on the same file.
// Not a test.
//
//     progress_bench [SIZE_MIB] [--rounds N] [--dir DIR]     (default 256, 5, $TMPDIR or /tmp)
#include "bench/BenchTiming.h"
#include "coding/FileTransform.h"
#include "files/FileError.h"
#include "res/resource.h"
#include "tests/support/TestFiles.h"
#include "ui/TransformWatch.h"
#include "window/CDialog.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Reporter : public TransformReporter {
public:
    void ReportRefusal(TransformRefusal refusal) override
    {
        std::fprintf(stderr, "progress_bench: %s\n", TransformRefusalMessage(refusal));
        std::exit(1);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::size_t sizeMiB = 256;
    int rounds = 5;
    std::string base;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--dir" && i + 1 < argc)
            base = argv[++i];
        else if (!arg.empty() && arg[0] != '-')
            sizeMiB = std::strtoull(arg.c_str(), nullptr, 10);
        else {
            std::fprintf(stderr, "usage: %s [SIZE_MIB] [--rounds N] [--dir DIR]\n", argv[0]);
            return 2;
        }
    }
    if (!base.empty())
        setenv("TMPDIR", base.c_str(), 1);

    // The window the transform runs for, on the screen as the main window is.
    CDialog owner(IDD_MAIN_DIALOG);
    owner.Create();
    QCoreApplication::processEvents();

    TempFolder dir;
    const std::string path = dir.file("source.bin");
    WriteFile(path, PatternBytes(sizeMiB * 1024 * 1024));
    KeyWorkspace ws;
    ws.SetUp();
    ws.SetPassword("benchmark");
    ws.DeriveKey();
    Reporter reporter;
    int windows = 0;

    auto run = [&](bool watched) {
        return Seconds([&] {
            try {
                if (watched) {
                    CTransformWatch watch(owner, "source.bin");
                    TransformFile(path, dir.folder(), ws.m_key, reporter, &watch);
                    windows += watch.Dialog() ? 1 : 0;
                } else {
                    TransformFile(path, dir.folder(), ws.m_key, reporter);
                }
            } catch (const FileException &e) {
                std::fprintf(stderr, "progress_bench: %s\n", e.message().c_str());
                std::exit(1);
            }
        });
    };

    std::printf("file: %zu MiB in %s, %d rounds, platform %s\n", sizeMiB, dir.path().c_str(), rounds,
        qPrintable(QGuiApplication::platformName()));
    run(false); // once untimed, so that both start from the same cache state
    std::vector<double> plain;
    std::vector<double> watched;
    for (int r = 0; r < rounds; ++r) {
        // Alternate the order, so that neither always runs second.
        if (r % 2 == 0) {
            plain.push_back(run(false));
            watched.push_back(run(true));
        } else {
            watched.push_back(run(true));
            plain.push_back(run(false));
        }
    }
    const double plainTime = Median(plain);
    const double watchedTime = Median(watched);
    std::printf("TransformFile, no progress:          %8.3f s  (%.0f MiB/s, median)\n", plainTime,
        sizeMiB / plainTime);
    std::printf("TransformFile, CTransformWatch:      %8.3f s  (%.0f MiB/s, median; window shown %d of %d)\n",
        watchedTime, sizeMiB / watchedTime, windows, rounds);
    std::printf("ratio watched / no progress:         %8.3f\n", watchedTime / plainTime);
    return 0;
}
