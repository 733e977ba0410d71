#include "window/win32/PasswordEdit.h"

#include "tests/window/win32/DesktopTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>

namespace {

constexpr std::size_t kKeyRoom = 63;

// The tables count bytes of Windows-1252, the code page Wine and a Western
// Windows give CP_ACP.
bool Western()
{
    return GetACP() == 1252;
}

void SetClipboard(HWND owner, const std::wstring &text)
{
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    auto *out = static_cast<wchar_t *>(GlobalLock(memory));
    text.copy(out, text.size());
    out[text.size()] = L'\0';
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

std::wstring Clipboard(HWND owner)
{
    std::wstring text;
    if (!OpenClipboard(owner))
        return L"<not opened>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t *>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// The wide field of the test dialog, as the password field.
class FieldTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!Western())
            GTEST_SKIP() << "the tables count Windows-1252 bytes; this system's code page is " << GetACP();
        window = m_dialog.Create(nullptr);
        ASSERT_NE(window, nullptr);
        field = GetDlgItem(window, IDC_WIDE);
        m_edit = std::make_unique<PasswordEdit>(field, kKeyRoom);
        SetFocus(field);
    }
    void TearDown() override { m_edit.reset(); }

    // Typed as the keyboard delivers it: one WM_CHAR per UTF-16 unit.
    void Type(const std::wstring &text)
    {
        for (const wchar_t c : text)
            SendMessageW(field, WM_CHAR, c, 1);
    }
    PasswordEdit &edit() { return *m_edit; }

    HWND window = nullptr;
    HWND field = nullptr;

private:
    TestDialog m_dialog;
    std::unique_ptr<PasswordEdit> m_edit;
};

struct TypingCase {
    const char *name;
    std::wstring typed;
    std::wstring kept;
};

class Typing : public FieldTest, public testing::WithParamInterface<TypingCase> { };

TEST_P(Typing, FieldKeepsWhatFitsTheKeysBytes)
{
    Type(GetParam().typed);
    EXPECT_EQ(WindowText(field), GetParam().kept);
}

const TypingCase kTyping[] = {
    { "FullKey", std::wstring(63, L'a'), std::wstring(63, L'a') },
    { "OneOver", std::wstring(64, L'a'), std::wstring(63, L'a') },
    { "CodePagesOwnByteCountsOne", std::wstring(62, L'a') + L"\u20AC\u00E9",
        std::wstring(62, L'a') + L"\u20AC" },
    { "NoByteInTheCodePage", L"a\u0436b", L"ab" },
    { "PairWithNoBytes", L"a\U0001D11Eb", L"ab" },
    { "BestFitRefused", L"a\u0100b", L"ab" },
    { "LineSeparator", L"a\u2028b", L"ab" },
    { "Backspace", L"abc\b", L"ab" },
};

INSTANTIATE_TEST_SUITE_P(
    Texts, Typing, testing::ValuesIn(kTyping), [](const auto &info) { return std::string(info.param.name); });

TEST_F(FieldTest, TypingOverASelectionCountsWhatRemains)
{
    Type(std::wstring(63, L'a'));
    SendMessageW(field, EM_SETSEL, 0, 1);
    Type(L"b");
    EXPECT_EQ(WindowText(field), L"b" + std::wstring(62, L'a'));
}

// The keys as the field gets them, with the modifier held in this
// thread's keyboard state, which is where the control looks for it.
void Chord(HWND field, BYTE modifier, WPARAM key)
{
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[modifier] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(field, WM_KEYDOWN, key, 1);
    SendMessageW(field, WM_KEYUP, key, 0xC0000001);
    keys[modifier] = 0;
    SetKeyboardState(keys);
}

// Each way a paste reaches the field.
struct PasteWay {
    const char *name;
    void (*paste)(HWND field);
};

const PasteWay kPasteWays[] = {
    { "Message", [](HWND f) { SendMessageW(f, WM_PASTE, 0, 0); } },
    { "CtrlV", [](HWND f) { SendMessageW(f, WM_CHAR, 0x16, 1); } },
    { "ShiftInsert", [](HWND f) { Chord(f, VK_SHIFT, VK_INSERT); } },
};

struct PasteCase {
    const char *name;
    bool selectAll;
    std::wstring pasted;
    std::wstring kept;
};

class Pasting : public FieldTest, public testing::WithParamInterface<std::tuple<PasteCase, PasteWay>> { };

// A paste is taken whole or refused whole, however it comes.
TEST_P(Pasting, TakenWholeOrNotAtAll)
{
    const auto &[c, way] = GetParam();
    Type(L"abc");
    if (c.selectAll)
        SendMessageW(field, EM_SETSEL, 0, -1);
    SetClipboard(window, c.pasted);
    way.paste(field);
    EXPECT_EQ(WindowText(field), c.kept);
}

const PasteCase kPastes[] = {
    { "Fits", false, std::wstring(60, L'x'), L"abc" + std::wstring(60, L'x') },
    { "OneOver", false, std::wstring(61, L'x'), L"abc" },
    { "OverASelection", true, std::wstring(63, L'x'), std::wstring(63, L'x') },
    { "LineBreak", false, L"p\r\nq", L"abc" },
    { "NoByteInTheCodePage", false, L"\u0436", L"abc" },
};

INSTANTIATE_TEST_SUITE_P(Texts, Pasting,
    testing::Combine(testing::ValuesIn(kPastes), testing::ValuesIn(kPasteWays)), [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

TEST_F(FieldTest, SetTextAndReplaceOverTheKeyRefused)
{
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::wstring(64, L'a').c_str()));
    EXPECT_EQ(WindowText(field), L"");
    Type(std::wstring(60, L'a'));
    SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"bcde"));
    EXPECT_EQ(WindowText(field), std::wstring(60, L'a'));
    SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"bcd"));
    EXPECT_EQ(WindowText(field), std::wstring(60, L'a') + L"bcd");
}

TEST_F(FieldTest, NothingLeavesByTheClipboard)
{
    SetClipboard(window, L"before");
    Type(L"secret");
    SendMessageW(field, EM_SETSEL, 0, -1);
    SendMessageW(field, WM_COPY, 0, 0);
    SendMessageW(field, WM_CUT, 0, 0);
    Type(L"\x03");
    Type(L"\x18");
    Chord(field, VK_CONTROL, VK_INSERT);
    Chord(field, VK_SHIFT, VK_DELETE);
    EXPECT_EQ(Clipboard(window), L"before");
    EXPECT_EQ(WindowText(field), L"secret");
}

TEST_F(FieldTest, ReadGivesTheCodePagesBytesAndEmptiesTheField)
{
    Type(L"pa\u20ACs\u00E9");
    char key[kKeyRoom + 1];
    std::memset(key, 'z', sizeof key);
    const std::size_t size = edit().ReadAndClear(key, sizeof key);
    EXPECT_EQ(std::string(key, size), "pa\x80s\xE9");
    EXPECT_EQ(key[size], '\0');
    EXPECT_EQ(GetWindowTextLengthW(field), 0);
    // Empty again, the field takes a whole key.
    Type(std::wstring(63, L'b'));
    EXPECT_EQ(WindowText(field), std::wstring(63, L'b'));
}

} // namespace
