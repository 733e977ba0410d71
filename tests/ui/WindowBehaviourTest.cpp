// What the main window does for its user, written once and run on every
// window system (UserDriver): Encode / Decode on real files, the boxes of
// the error paths with their texts, captions and icons, the file kept in
// the settings file for the next start, Browse, drops, the run's end, About
// from the window menu, and the tray. The texts expected are the program's
// own resources, read back, not typed again here.
#include "tests/support/gui/UserDriver.h"

#include "coding/FileTransform.h"
#include "files/FileError.h"
#include "l10n/Translate.h"
#include "res/resource.h"
#include "tests/support/PortableFiles.h"
#include "tests/support/RunCli.h"
#include "ui/CCipherApp.h"
#include "window/CWinApp.h"
#include "window/DialogTemplate.h"
#include "window/Icon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

namespace {

// The texts of a dialog's static controls as the window shows them.
std::vector<std::string> TemplateTexts(int templateId)
{
    std::vector<std::string> texts;
    for (const ControlTemplate &c : FindDialogTemplate(templateId)->controls) {
        if (c.kind == ControlClass::LeftText && !c.text.empty())
            texts.push_back(TrText(c.text));
    }
    return texts;
}

std::string TemplateCaption(int templateId)
{
    return TrText(FindDialogTemplate(templateId)->caption);
}

// The label's text before a file is chosen.
std::string NoFileLabel()
{
    for (const ControlTemplate &c : FindDialogTemplate(IDD_MAIN_DIALOG)->controls) {
        if (c.id == IDC_PATH)
            return std::string(c.text);
    }
    return {};
}

// What brindlewick-cli makes of plain with password, on a copy of its own.
std::string CliMakes(const std::string &plain, const std::string &password)
{
    const ScratchFolder folder;
    WriteBytes(folder.file("password"), password + "\n");
    WriteBytes(folder.file("copy"), plain);
    const CliRun run = RunCli(
        BRINDLEWICK_CLI, { "--quiet", "--password-file=" + folder.file("password"), folder.file("copy") });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return ReadBytes(folder.file("copy"));
}

bool HasLine(const std::string &text, const std::string &line)
{
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string got = text.substr(at, end - at);
        if (!got.empty() && got.back() == '\r')
            got.pop_back();
        if (got == line)
            return true;
        at = end + 1;
    }
    return false;
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override { UserDriver::UseSettingsFolder(m_config.folder()); }
    void TearDown() override { driver.Close(); }

    // A file chosen through Browse, the open-file dialog answered with it.
    void ChooseByBrowse(const std::string &path)
    {
        BoxWatch browse(driver, BoxAnswer::Choose(path));
        driver.Click(IDC_BROWSE);
        ASSERT_EQ(browse.Seen().size(), 1u);
        EXPECT_EQ(browse.Seen().front().kind, BoxKind::FileDialog);
    }
    std::string SettingsFile() const { return UserDriver::SettingsFile(m_config.folder()); }

    UserDriver driver;
    ScratchFolder files;

private:
    ScratchFolder m_config;
};

// --- Encode / Decode --------------------------------------------------------

struct TransformCase {
    const char *name;
    std::string typed;
    std::string key; // the bytes the key is made of
    bool byEnter; // Enter in the password field, else a click on the button
    BoxAnswer::How closeNotice;
};

void PrintTo(const TransformCase &c, std::ostream *out)
{
    *out << c.name;
}

class Transform : public WindowTest, public testing::WithParamInterface<TransformCase> { };

// The file becomes what the command line makes of it with the same
// password, and a second run brings it back; each time the notice says so
// over the main window, which takes no input meanwhile.
TEST_P(Transform, EncodesThenDecodesWithTheNotice)
{
    const TransformCase &c = GetParam();
    const std::string path = files.file("letter.txt");
    const std::string plain = SomeBytes(1000, 7);
    WriteBytes(path, plain);
    driver.Start();
    ChooseByBrowse(path);
    ASSERT_TRUE(driver.IsEnabled(IDOK));

    const std::string coded = CliMakes(plain, c.key);
    ASSERT_TRUE(coded != plain);
    for (const std::string &expected : { coded, plain }) {
        BoxWatch notice(driver, BoxAnswer::By(c.closeNotice));
        driver.Type(IDC_PASSWORD, c.typed);
        EXPECT_EQ(driver.Text(IDC_PASSWORD), c.key) << "what the field took";
        if (c.byEnter)
            driver.PressEnter();
        else
            driver.Click(IDOK);

        EXPECT_TRUE(ReadBytes(path) == expected) << "the file is not what the command line makes of it";
        ASSERT_EQ(notice.Seen().size(), 1u);
        const BoxSeen &seen = notice.Seen().front();
        EXPECT_EQ(seen.kind, BoxKind::Dialog);
        EXPECT_EQ(seen.templateId, IDD_READY);
        EXPECT_EQ(seen.texts, TemplateTexts(IDD_READY));
        EXPECT_TRUE(seen.ownedByMain);
        EXPECT_TRUE(seen.mainBlocked);
        EXPECT_TRUE(driver.IsShown());
        EXPECT_EQ(driver.Text(IDC_PASSWORD), "");
        EXPECT_TRUE(driver.IsEnabled(IDOK));
        EXPECT_EQ(files.names(), std::vector<std::string> { "letter.txt" });
    }
}

const TransformCase kTransforms[] = {
    { "LettersClickedNoticeOk", "secret", "secret", false, BoxAnswer::ClickOk },
    // An empty password is a key all the same: the base keys alone.
    { "EmptyPasswordByEnterNoticeEnter", "", "", true, BoxAnswer::Enter },
    // The field takes the 63 bytes the key holds and no more.
    { "SeventyLettersTheFieldTakes63NoticeEscape", std::string(63, 'k') + "overrun", std::string(63, 'k'),
        false, BoxAnswer::Escape },
};

INSTANTIATE_TEST_SUITE_P(Passwords, Transform, testing::ValuesIn(kTransforms),
    [](const auto &info) { return std::string(info.param.name); });

// --- The error paths --------------------------------------------------------

enum class Chosen {
    Nothing, // no file chosen yet
    Missing, // a name that is no file
    GoneSince, // a file deleted after it was chosen
};

struct RefusalCase {
    const char *name;
    Chosen chosen;
    std::optional<TransformRefusal> message; // the box's text; none: no box at all
};

void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.name;
}

class Refusal : public WindowTest, public testing::WithParamInterface<RefusalCase> { };

// Each ends with its message in a box with the exclamation icon, captioned
// with the program's name and owned by the window, or with nothing at all;
// the window stays, nothing is made on disk and the field is emptied only
// by an action that ran.
TEST_P(Refusal, TellsWhyAndChangesNothing)
{
    const RefusalCase &c = GetParam();
    const std::string path = files.file("data.bin");
    if (c.chosen == Chosen::GoneSince)
        WriteBytes(path, "contents");
    driver.Start();
    if (c.chosen != Chosen::Nothing)
        ChooseByBrowse(path);
    if (c.chosen == Chosen::GoneSince)
        std::filesystem::remove(AsPath(path));
    EXPECT_EQ(driver.IsEnabled(IDOK), c.chosen != Chosen::Nothing);

    for (bool byEnter : { false, true }) {
        BoxWatch boxes(driver);
        driver.Type(IDC_PASSWORD, "secret");
        if (byEnter)
            driver.PressEnter();
        else
            driver.Click(IDOK);

        if (!c.message) {
            EXPECT_TRUE(boxes.Seen().empty());
            EXPECT_EQ(driver.Text(IDC_PASSWORD), byEnter ? "secretsecret" : "secret");
        } else {
            ASSERT_EQ(boxes.Seen().size(), 1u);
            const BoxSeen &box = boxes.Seen().front();
            EXPECT_EQ(box.kind, BoxKind::Message);
            EXPECT_EQ(box.texts, std::vector<std::string> { TransformRefusalMessage(*c.message) });
            EXPECT_EQ(box.icon, BoxIcon::Warning);
            EXPECT_EQ(box.caption, CWinApp::AppName());
            EXPECT_TRUE(box.ownedByMain);
            EXPECT_TRUE(box.mainBlocked);
            EXPECT_EQ(driver.Text(IDC_PASSWORD), "");
        }
        EXPECT_TRUE(driver.IsShown());
        EXPECT_TRUE(files.names().empty());
    }
    if (c.chosen == Chosen::Nothing) {
        EXPECT_FALSE(IsThere(SettingsFile()));
    }
}

const RefusalCase kRefusals[] = {
    { "NoFileChosen", Chosen::Nothing, std::nullopt },
    { "NameOfNoFile", Chosen::Missing, TransformRefusal::CannotOpenSource },
    { "FileDeletedAfterItWasChosen", Chosen::GoneSince, TransformRefusal::CannotOpenSource },
};

INSTANTIATE_TEST_SUITE_P(Paths, Refusal, testing::ValuesIn(kRefusals),
    [](const auto &info) { return std::string(info.param.name); });

// A source that may not be replaced fails in the file layer: its message in
// a box with the stop icon, the file as it was, and the window usable, so
// that once the cause is gone the same action goes through.
TEST_F(WindowTest, AFileErrorIsShownWithTheStopIconAndTheWindowStaysUsable)
{
    const std::string path = files.file("data.bin");
    const std::string plain = SomeBytes(300, 3);
    WriteBytes(path, plain);
    driver.Start();
    ChooseByBrowse(path);
    const auto writable = std::filesystem::status(AsPath(path)).permissions();
    std::filesystem::permissions(AsPath(path),
        std::filesystem::perms::owner_write | std::filesystem::perms::group_write
            | std::filesystem::perms::others_write,
        std::filesystem::perm_options::remove);
    {
        BoxWatch boxes(driver);
        driver.Type(IDC_PASSWORD, "secret");
        driver.Click(IDOK);
        ASSERT_EQ(boxes.Seen().size(), 1u);
        const BoxSeen &box = boxes.Seen().front();
        EXPECT_EQ(box.kind, BoxKind::Message);
        EXPECT_EQ(box.texts, std::vector<std::string> { FileErrorMessage(FileCause::AccessDenied, {}) });
        EXPECT_EQ(box.icon, BoxIcon::Stop);
        EXPECT_EQ(box.caption, CWinApp::AppName());
        EXPECT_TRUE(box.ownedByMain);
        EXPECT_TRUE(box.mainBlocked);
    }
    EXPECT_TRUE(ReadBytes(path) == plain);
    EXPECT_TRUE(driver.IsShown());
    EXPECT_EQ(driver.Text(IDC_PASSWORD), "");
    EXPECT_TRUE(driver.IsEnabled(IDOK));

    std::filesystem::permissions(AsPath(path), writable);
    BoxWatch notice(driver);
    driver.Type(IDC_PASSWORD, "secret");
    driver.Click(IDOK);
    ASSERT_EQ(notice.Seen().size(), 1u);
    EXPECT_EQ(notice.Seen().front().templateId, IDD_READY);
    EXPECT_TRUE(ReadBytes(path) == CliMakes(plain, "secret"));
}

// --- Browse and the next start ---------------------------------------------

struct BrowseCase {
    const char *name;
    std::string file; // in the scratch folder
    bool answered; // with its path, else the dialog cancelled with Escape
};

void PrintTo(const BrowseCase &c, std::ostream *out)
{
    *out << c.name;
}

class Browse : public WindowTest, public testing::WithParamInterface<BrowseCase> { };

TEST_P(Browse, PutsTheChosenFileInTheWindow)
{
    const std::string path = files.file(GetParam().file);
    WriteBytes(path, "contents");
    driver.Start();
    {
        BoxWatch browse(
            driver, GetParam().answered ? BoxAnswer::Choose(path) : BoxAnswer::By(BoxAnswer::Escape));
        driver.Click(IDC_BROWSE);
        ASSERT_EQ(browse.Seen().size(), 1u);
        EXPECT_EQ(browse.Seen().front().kind, BoxKind::FileDialog);
        EXPECT_TRUE(browse.Seen().front().ownedByMain);
        EXPECT_TRUE(browse.Seen().front().mainBlocked);
    }
    EXPECT_EQ(driver.Text(IDC_PATH), GetParam().answered ? path : NoFileLabel());
    EXPECT_EQ(driver.IsEnabled(IDOK), GetParam().answered);
    EXPECT_EQ(IsThere(SettingsFile()), GetParam().answered);
}

const BrowseCase kBrowses[] = {
    { "AnsweredWithAPath", "chosen file.dat", true },
    // A name is the same name everywhere: never cleaned or converted.
    { "AnsweredWithANameOutsideAscii", "d\xC3\xA9j\xC3\xA0 vu \xE2\x98\x83.dat", true },
    { "Cancelled", "chosen file.dat", false },
};

INSTANTIATE_TEST_SUITE_P(Answers, Browse, testing::ValuesIn(kBrowses),
    [](const auto &info) { return std::string(info.param.name); });

struct RestartCase {
    const char *name;
    bool deleted; // the file is gone before the next start
};

void PrintTo(const RestartCase &c, std::ostream *out)
{
    *out << c.name;
}

class Restart : public WindowTest, public testing::WithParamInterface<RestartCase> { };

// The chosen file is in the settings file, and the next start shows it,
// ready for Encode / Decode; a file gone meanwhile is not offered.
TEST_P(Restart, TheLastFileIsRememberedForTheNextStart)
{
    const std::string path = files.file("kept.dat");
    WriteBytes(path, "remember me");
    driver.Start();
    ChooseByBrowse(path);
    driver.Close();

    const std::string settings = ReadBytes(SettingsFile());
    EXPECT_TRUE(HasLine(settings, "Path=" + path)) << settings;
    EXPECT_TRUE(HasLine(settings, "Cucc=kept.dat")) << settings;
    if (GetParam().deleted)
        std::filesystem::remove(AsPath(path));

    driver.Start();
    EXPECT_EQ(driver.Text(IDC_PATH), GetParam().deleted ? NoFileLabel() : path);
    EXPECT_EQ(driver.IsEnabled(IDOK), !GetParam().deleted);
    // A file that is gone is forgotten for this run only.
    EXPECT_EQ(ReadBytes(SettingsFile()), settings);
}

const RestartCase kRestarts[] = {
    { "FileStillThere", false },
    { "FileDeletedMeanwhile", true },
};

INSTANTIATE_TEST_SUITE_P(Files, Restart, testing::ValuesIn(kRestarts),
    [](const auto &info) { return std::string(info.param.name); });

// --- Drops -------------------------------------------------------------------

struct DropCase {
    const char *name;
    std::vector<std::string> dropped; // names in the scratch folder, where "folder" is a folder
    bool chosen; // the one file is chosen as Browse chooses it
};

void PrintTo(const DropCase &c, std::ostream *out)
{
    *out << c.name;
}

class Drop : public WindowTest, public testing::WithParamInterface<DropCase> { };

TEST_P(Drop, ChoosesOneFileAsBrowseDoes)
{
    WriteBytes(files.file("a.txt"), "a");
    WriteBytes(files.file("b.txt"), "b");
    std::filesystem::create_directory(AsPath(files.file("folder")));
    std::vector<std::string> paths;
    for (const std::string &name : GetParam().dropped)
        paths.push_back(files.file(name));
    driver.Start();
    BoxWatch boxes(driver);
    driver.DropFiles(paths);

    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(driver.Text(IDC_PATH), GetParam().chosen ? paths.front() : NoFileLabel());
    EXPECT_EQ(driver.IsEnabled(IDOK), GetParam().chosen);
    EXPECT_EQ(IsThere(SettingsFile()), GetParam().chosen);
    if (GetParam().chosen) {
        EXPECT_TRUE(HasLine(ReadBytes(SettingsFile()), "Path=" + paths.front()));
    }
}

const DropCase kDrops[] = {
    { "OneFile", { "a.txt" }, true },
    { "TwoFiles", { "a.txt", "b.txt" }, false },
    { "AFolder", { "folder" }, false },
    { "ANameOfNoFile", { "missing.txt" }, false },
};

INSTANTIATE_TEST_SUITE_P(
    Dropped, Drop, testing::ValuesIn(kDrops), [](const auto &info) { return std::string(info.param.name); });

// --- The end of the run ------------------------------------------------------

struct EndCase {
    const char *name;
    enum How { ExitButton, Escape, CloseBox } how;
};

void PrintTo(const EndCase &c, std::ostream *out)
{
    *out << c.name;
}

class RunEnds : public WindowTest, public testing::WithParamInterface<EndCase> { };

// The program's run ends at once, asking nothing and saving nothing.
TEST_P(RunEnds, AtOnceWithNoBoxAndNothingSaved)
{
    std::unique_ptr<BoxWatch> boxes;
    EXPECT_TRUE(driver.RunProgram([&] {
        boxes = std::make_unique<BoxWatch>(driver);
        switch (GetParam().how) {
        case EndCase::ExitButton:
            driver.Click(IDC_EXIT);
            break;
        case EndCase::Escape:
            driver.PressEscape();
            break;
        case EndCase::CloseBox:
            driver.CloseBox();
            break;
        }
    })) << "the run did not end";
    ASSERT_TRUE(boxes);
    EXPECT_TRUE(boxes->Seen().empty());
    boxes.reset();
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_FALSE(IsThere(SettingsFile()));
}

const EndCase kEnds[] = {
    { "ExitButton", EndCase::ExitButton },
    { "Escape", EndCase::Escape },
    { "CloseBox", EndCase::CloseBox },
};

INSTANTIATE_TEST_SUITE_P(
    Ways, RunEnds, testing::ValuesIn(kEnds), [](const auto &info) { return std::string(info.param.name); });

// --- The window menu and the tray -------------------------------------------

TEST_F(WindowTest, AboutFromTheWindowMenuShowsTheAboutBox)
{
    driver.Start();
    BoxWatch about(driver);
    ASSERT_TRUE(driver.ChooseWindowMenuItem(LoadStringResource(IDS_ABOUTBOX)));
    ASSERT_EQ(about.Seen().size(), 1u);
    const BoxSeen &box = about.Seen().front();
    EXPECT_EQ(box.kind, BoxKind::Dialog);
    EXPECT_EQ(box.templateId, IDD_ABOUTBOX);
    EXPECT_EQ(box.caption, TemplateCaption(IDD_ABOUTBOX));
    EXPECT_EQ(box.texts, TemplateTexts(IDD_ABOUTBOX));
    EXPECT_TRUE(box.ownedByMain);
    EXPECT_TRUE(box.mainBlocked);
    EXPECT_TRUE(driver.IsShown());
    EXPECT_TRUE(driver.IsEnabled(IDC_BROWSE));
}

TEST_F(WindowTest, MinimizeHidesInTheTrayAndTheIconBringsItBack)
{
    driver.Start();
    EXPECT_FALSE(driver.HasTrayIcon());
    driver.Minimize();
    EXPECT_FALSE(driver.IsShown());
    EXPECT_TRUE(driver.HasTrayIcon());

    ASSERT_TRUE(driver.ClickTrayIcon());
    EXPECT_TRUE(driver.IsShown());
    EXPECT_FALSE(driver.IsMinimized());
    EXPECT_FALSE(driver.HasTrayIcon());
    // And it works as before.
    BoxWatch about(driver);
    ASSERT_TRUE(driver.ChooseWindowMenuItem(LoadStringResource(IDS_ABOUTBOX)));
    EXPECT_EQ(about.Seen().size(), 1u);
}

} // namespace
