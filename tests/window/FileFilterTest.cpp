// The open-file dialog's type filter as the program writes it, read once
// for both backends: the patterns, and the forms the Qt dialog (spaces,
// "*" for every file) and the Win32 one (';', "*.*" as it is) take.
#include "window/FileFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char *what;
    const char *patterns;
    std::vector<std::string> read;
    const char *qtForm;
    const char *win32Form;
};

const Case kCases[] = {
    { "every file", "*.*", { "*.*" }, "*", "*.*" },
    { "two types", "*.txt;*.doc", { "*.txt", "*.doc" }, "*.txt *.doc", "*.txt;*.doc" },
    { "spaces around each", " *.txt ;\t*.*  ", { "*.txt", "*.*" }, "*.txt *", "*.txt;*.*" },
    { "empty parts", ";;*.a; ;", { "*.a" }, "*.a", "*.a" },
    { "nothing", "", {}, "", "" },
    { "only separators", " ; ", {}, "", "" },
    { "a space inside stays", "my file?.txt", { "my file?.txt" }, "my file?.txt", "my file?.txt" },
    { "only the whole *.* is every file", "*.*x;x*.*", { "*.*x", "x*.*" }, "*.*x x*.*", "*.*x;x*.*" },
    { "bytes outside ASCII kept", "*.\xC3\xA4;\xE2\x98\x83*", { "*.\xC3\xA4", "\xE2\x98\x83*" },
        "*.\xC3\xA4 \xE2\x98\x83*", "*.\xC3\xA4;\xE2\x98\x83*" },
};

TEST(FileFilterTest, ReadsThePatternsAndWritesEachDialogsForm)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        const FileFilter filter = ParseFileFilter("All files (*.*)", c.patterns);
        EXPECT_EQ(filter.name, "All files (*.*)");
        EXPECT_EQ(filter.patterns, c.read);
        EXPECT_EQ(PatternList(filter, " ", "*"), c.qtForm);
        EXPECT_EQ(PatternList(filter, ";"), c.win32Form);
    }
}

} // namespace
