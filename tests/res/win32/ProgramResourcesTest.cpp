// The resources compiled into a Windows program, read back with the calls
// Windows itself uses: the dialogs against res/'s templates (so that the
// resource script cannot drift from them), the strings, the icon's
// pictures, the version record and the manifest.
//
// Usage: res_tests [--program=PATH --description=TEXT] [GoogleTest options]
// Without --program the test program checks its own resources, which the
// build compiled in as it does into every program.
#include "res/resource.h"
#include "window/DialogTemplate.h"
#include "window/ResourceTable.h"
#include "window/VersionRecord.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both are set by main before the tests run and only read after that.
std::wstring g_programPath; // empty: this test program
// Optional, so that an empty --description= asks for an empty text and is not taken for a missing
// option.
std::optional<std::wstring> g_description; // none: the version record's

std::wstring Wide(std::string_view text)
{
    // The conversion call fails on a length of zero, so empty text is answered here.
    if (text.empty())
        return {};
    // The first call only counts. The length is passed, so no closing NUL is counted or written;
    // text that is not valid UTF-8 gives a count of 0 and so an empty string.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    // Used for messages alone, so a character that cannot be converted is replaced and does not
    // make the call fail.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring ProgramPath()
{
    if (!g_programPath.empty())
        return g_programPath;
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, n);
}

class ProgramResources : public testing::Test {
protected:
    void SetUp() override
    {
        // This handle adds no reference to the module, so it must not be freed; m_loaded stays
        // false for it.
        if (g_programPath.empty()) {
            m_module = GetModuleHandleW(nullptr);
        } else {
            // Mapped for its resources only: none of the program's code runs and its imports are
            // not loaded.
            m_module = LoadLibraryExW(
                g_programPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
            m_loaded = true;
        }
        // A failure here skips the test's body, but TearDown still runs, which is why it checks
        // the handle as well as m_loaded.
        ASSERT_NE(m_module, nullptr) << "cannot load " << Narrow(ProgramPath()) << ": " << GetLastError();
    }
    void TearDown() override
    {
        if (m_loaded && m_module)
            FreeLibrary(m_module);
    }

    // The bytes of a resource, or empty when there is none.
    std::string_view Resource(const wchar_t *type, const wchar_t *name) const
    {
        // FindResourceW takes the name before the type, the other way round from this method's own
        // parameters.
        HRSRC found = FindResourceW(m_module, name, type);
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(m_module, found);
        // The view points into the mapped module and is good until TearDown frees it. A loaded
        // resource needs no release of its own.
        return { static_cast<const char *>(LockResource(loaded)), SizeofResource(m_module, found) };
    }

    HMODULE m_module = nullptr;
    bool m_loaded = false;
};

// --- Dialogs -------------------------------------------------------------

// A dialog or a control as the compiled template holds it, and as the
// template of res/ asks for it, in the same terms.
struct ControlSeen {
    int id;
    unsigned style;
    unsigned exStyle;
    int x, y, cx, cy;
    std::wstring windowClass; // a predefined class by its name in capitals
    std::wstring text; // an ordinal as "#128"
    // Member by member, so a field added to the struct is compared without further work, and has
    // to be filled in by both TemplateReader and Expected.
    bool operator==(const ControlSeen &) const = default;
};

struct DialogSeen {
    unsigned style;
    unsigned exStyle;
    int x, y, cx, cy;
    std::wstring caption;
    // 0, with an empty font name, when the dialog sets no font.
    int pointSize;
    std::wstring font;
    std::vector<ControlSeen> controls;
    bool operator==(const DialogSeen &) const = default;
};

// GoogleTest prints both sides of a failed comparison with this. Hex stays on in a stream until it
// is switched back, hence the std::dec before the coordinates.
std::ostream &operator<<(std::ostream &out, const ControlSeen &c)
{
    return out << "{id " << c.id << ", style " << std::hex << c.style << ", ex " << c.exStyle << std::dec
               << ", " << c.x << "," << c.y << " " << c.cx << "x" << c.cy << ", " << Narrow(c.windowClass)
               << ", \"" << Narrow(c.text) << "\"}";
}

std::ostream &operator<<(std::ostream &out, const DialogSeen &d)
{
    out << "{style " << std::hex << d.style << ", ex " << d.exStyle << std::dec << ", " << d.x << "," << d.y
        << " " << d.cx << "x" << d.cy << ", \"" << Narrow(d.caption) << "\", " << d.pointSize << " \""
        << Narrow(d.font) << "\"";
    for (const ControlSeen &c : d.controls)
        out << "\n  " << c;
    return out << "}";
}

// Reads a DLGTEMPLATEEX: a header, then DWORD-aligned items.
class TemplateReader {
public:
    // Keeps a view, not a copy: the bytes have to outlive the reader.
    explicit TemplateReader(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    // Reads strictly in order, as each call moves m_at on. Reads past the end give zeros, so a cut
    // template runs through to one check at the end instead of one at each field.
    std::optional<DialogSeen> dialog()
    {
        if (word() != 1 || word() != 0xFFFF)
            return std::nullopt; // not the extended form
        DialogSeen d;
        dword(); // help id
        d.exStyle = dword();
        d.style = dword();
        int count = word();
        d.x = shortValue(), d.y = shortValue(), d.cx = shortValue(), d.cy = shortValue();
        // An absent menu or class is a single zero word. When the first is empty the second is
        // read too, so both words are behind m_at before the caption.
        if (!nameOrOrdinal().empty() || !nameOrOrdinal().empty())
            return std::nullopt; // a menu or a class of its own: none is asked for
        d.caption = nameOrOrdinal();
        d.pointSize = 0;
        // The font fields exist only with this style; reading them without it would eat into the
        // first control.
        if (d.style & DS_SETFONT) {
            d.pointSize = word();
            word(); // weight
            m_at += 2; // italic, character set
            d.font = nameOrOrdinal();
        }
        for (int i = 0; i < count; ++i) {
            // Rounds up to a multiple of 4, counted from the template's start: 38 becomes 41 and
            // then 40, while 40 stays 40. Texts of uneven length leave m_at between such places.
            m_at = (m_at + 3) & ~std::size_t(3);
            ControlSeen c;
            dword(); // help id
            c.exStyle = dword();
            c.style = dword();
            c.x = shortValue(), c.y = shortValue(), c.cx = shortValue(), c.cy = shortValue();
            // The extended form has a 32-bit id, so 0xFFFFFFFF comes back as the -1 of a control
            // without an id of its own.
            c.id = static_cast<int>(dword());
            c.windowClass = className(nameOrOrdinal());
            c.text = nameOrOrdinal();
            // A count of bytes that follow the item; they are skipped, not compared.
            std::size_t creationData = word();
            m_at += creationData;
            d.controls.push_back(c);
        }
        // Catches a template that ends too early, since m_at moves on even where there was nothing
        // to read.
        if (m_at > m_bytes.size())
            return std::nullopt;
        return d;
    }

private:
    unsigned word()
    {
        std::uint16_t w = 0;
        if (m_at + 2 <= m_bytes.size())
            std::memcpy(&w, m_bytes.data() + m_at, 2);
        m_at += 2;
        return w;
    }
    // The cast brings the sign back: 0xFFFF is -1.
    int shortValue() { return static_cast<std::int16_t>(word()); }
    unsigned dword()
    {
        // The low word comes first. Reading it in a statement of its own fixes the order, which
        // two calls in one expression would leave open.
        unsigned low = word();
        return low | (word() << 16);
    }
    // A string, or an ordinal written as "#n".
    std::wstring nameOrOrdinal()
    {
        // 0xFFFF announces a number in the next word: 0xFFFF, 128 becomes "#128". Any other value
        // is already the string's first character, or its end when 0.
        unsigned first = word();
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(word());
        std::wstring text;
        // Stops at the closing NUL; past the end word() gives 0, so a string without one stops as
        // well.
        for (unsigned c = first; c != 0 && m_at <= m_bytes.size(); c = word())
            text += wchar_t(c);
        return text;
    }

    // A predefined class is named or numbered; either means the same.
    static std::wstring className(std::wstring name)
    {
        const std::pair<std::wstring_view, std::wstring_view> kAtoms[]
            = { { L"#128", L"BUTTON" }, { L"#129", L"EDIT" }, { L"#130", L"STATIC" } };
        for (auto [atom, predefined] : kAtoms) {
            if (name == atom)
                return std::wstring(predefined);
        }
        // Class names do not depend on case, so "Button" and "BUTTON" have to compare equal.
        CharUpperBuffW(name.data(), DWORD(name.size()));
        return name;
    }

    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// What the template asks of Windows: its classes and styles by their
// Windows names, as a dialog from a resource script has them.
DialogSeen Expected(const DialogTemplate &t)
{
    using namespace DialogStyle;
    const std::pair<unsigned, unsigned> kDialogStyles[] = {
        { Popup, WS_POPUP },
        { Visible, WS_VISIBLE },
        { Caption, WS_CAPTION },
        { SysMenu, WS_SYSMENU },
        { MinimizeBox, WS_MINIMIZEBOX },
        { ModalFrame, DS_MODALFRAME },
        { SetFont, DS_SETFONT },
    };
    // Style and extended style start at 0 and are built up below; point size, font and controls
    // start empty.
    DialogSeen d { 0, 0, t.x, t.y, t.cx, t.cy, Wide(t.caption), 0, {}, {} };
    for (auto [bit, style] : kDialogStyles) {
        if (t.style & bit)
            d.style |= style;
    }
    // Not in the table above, because Windows keeps this one in the extended style, a separate
    // word.
    if (t.style & AppWindow)
        d.exStyle |= WS_EX_APPWINDOW;
    // Without the style a point size or font named in the template is left out, just as the reader
    // finds none.
    if (t.style & SetFont) {
        d.pointSize = t.pointSize;
        d.font = Wide(t.fontName);
    }
    for (const ControlTemplate &c : t.controls) {
        struct Shape {
            const wchar_t *windowClass;
            unsigned style;
        };
        // Called on the spot. The return after the switch serves a kind that has no case, and
        // gives it no class name.
        const Shape shape = [&]() -> Shape {
            switch (c.kind) {
            case ControlClass::PushButton:
                return { L"BUTTON", BS_PUSHBUTTON };
            case ControlClass::DefPushButton:
                return { L"BUTTON", BS_DEFPUSHBUTTON };
            case ControlClass::LeftText:
                return { L"STATIC", SS_LEFT };
            case ControlClass::GroupBox:
                return { L"BUTTON", BS_GROUPBOX };
            case ControlClass::Edit:
                return { L"EDIT", ES_LEFT | ES_AUTOHSCROLL };
            case ControlClass::Icon:
                return { L"STATIC", SS_ICON };
            }
            return { L"", 0 };
        }();
        // Every control has these two, though the template does not name them. The whole style is
        // compared, so a bit that the resource script adds by its own default fails just as a
        // missing one does.
        unsigned style = WS_CHILD | WS_VISIBLE | shape.style;
        using namespace ControlStyle;
        if (c.style & TabStop)
            style |= WS_TABSTOP;
        if (c.style & Group)
            style |= WS_GROUP;
        if (c.style & Border)
            style |= WS_BORDER;
        if (c.style & Password)
            style |= ES_PASSWORD;
        // An icon's text is the number of its picture, written as the reader writes it: 128 gives
        // "#128".
        std::wstring text = c.kind == ControlClass::Icon ? L"#" + std::to_wstring(c.icon) : Wide(c.text);
        d.controls.push_back({ c.id, style, 0, c.x, c.y, c.cx, c.cy, shape.windowClass, text });
    }
    return d;
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR ids)
{
    // A name that is really a number is a small integer in the pointer and must not be read as a
    // string. The -1 for a true name matches no template, as those start at 1.
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<int> *>(ids)->push_back(int(reinterpret_cast<ULONG_PTR>(name)));
    else
        reinterpret_cast<std::vector<int> *>(ids)->push_back(-1); // a named one: none is made
    return TRUE;
}

TEST_F(ProgramResources, DialogsAreTheTemplates)
{
    std::vector<int> templates;
    // Resource numbers have 16 bits, so this tries every id a dialog can have.
    for (int id = 1; id <= 0xFFFF; ++id) {
        const DialogTemplate *t = FindDialogTemplate(id);
        if (!t)
            continue;
        templates.push_back(id);
        SCOPED_TRACE("dialog " + std::to_string(id));
        std::string_view bytes = Resource(RT_DIALOG, MAKEINTRESOURCEW(id));
        ASSERT_FALSE(bytes.empty()) << "no dialog resource";
        std::optional<DialogSeen> seen = TemplateReader(bytes).dialog();
        ASSERT_TRUE(seen) << "not a well-formed extended dialog template";
        EXPECT_EQ(*seen, Expected(*t));
    }
    // Without this the test would pass with no templates at all.
    EXPECT_FALSE(templates.empty());
    // And no dialog that res/ does not have.
    std::vector<int> resources;
    // The lists are compared without sorting: the loop above counts up, and a program's resource
    // directory keeps its numbered entries in rising order.
    EnumResourceNamesW(m_module, RT_DIALOG, CollectName, reinterpret_cast<LONG_PTR>(&resources));
    EXPECT_EQ(resources, templates);
}

TEST_F(ProgramResources, StringsAreTheTable)
{
    int strings = 0;
    // Ids without a string are tried too: there both sides are empty, so a string that only the
    // program has is found.
    for (int id = 0; id <= 0xFFFF; ++id) {
        std::wstring expected = Wide(LoadResourceString(id));
        const wchar_t *text = nullptr;
        // With a buffer size of 0 the call stores a pointer to the resource itself. That text has
        // no closing NUL, so the returned length has to be used; text stays null when there is no
        // such string.
        int n = LoadStringW(m_module, id, reinterpret_cast<LPWSTR>(&text), 0);
        EXPECT_EQ(std::wstring(text ? text : L"", n), expected) << "string " << id;
        strings += !expected.empty();
    }
    EXPECT_GT(strings, 0);
}

// --- The icon --------------------------------------------------------------

#pragma pack(push, 2)
struct IconDirEntry {
    // This is the layout in the file, 14 bytes an entry. Without the packing to 2 the compiler
    // would pad it to 16, and every entry after the first would be read from the wrong place.
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
struct IconDir {
    WORD reserved, type, count;
    // Stands for as many entries as count says, laid out one after another.
    IconDirEntry entries[1];
};
#pragma pack(pop)

TEST_F(ProgramResources, IconHasEverySizeItIsShownAt)
{
    // 16 and 32 as drawn, in 16 colours; the rest rendered from the drawing.
    struct Picture {
        int size;
        int bitCount;
    };
    const std::vector<Picture> kExpected { { 16, 4 }, { 20, 32 }, { 24, 32 }, { 32, 4 }, { 40, 32 },
        { 48, 32 }, { 64, 32 }, { 256, 32 } };

    std::string_view group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(IDR_MAINFRAME));
    // The header's 6 bytes must be there before count is read from them.
    ASSERT_GE(group.size(), 6u) << "no icon " << IDR_MAINFRAME;
    const auto *dir = reinterpret_cast<const IconDir *>(group.data());
    // For the eight pictures expected that is 6 + 8 * 14 = 118 bytes; it also keeps the loop below
    // within the resource.
    ASSERT_EQ(group.size(), 6 + dir->count * sizeof(IconDirEntry));
    std::vector<Picture> pictures;
    for (int i = 0; i < dir->count; ++i) {
        const IconDirEntry &e = dir->entries[i];
        // The width is one byte, which cannot hold 256, so the format writes 0 for it.
        pictures.push_back({ e.width ? e.width : 256, e.bitCount });
    }
    // In any order: Windows takes the closest size, wherever it is.
    std::sort(pictures.begin(), pictures.end(), [](Picture a, Picture b) { return a.size < b.size; });
    ASSERT_EQ(pictures.size(), kExpected.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].size, kExpected[i].size);
        EXPECT_EQ(pictures[i].bitCount, kExpected[i].bitCount) << "size " << kExpected[i].size;
    }

    // Each size loads as itself, not scaled from another.
    for (const Picture &p : kExpected) {
        SCOPED_TRACE("size " + std::to_string(p.size));
        // Picks the entry that suits the size best and returns the number of its RT_ICON resource.
        int id = LookupIconIdFromDirectoryEx(
            reinterpret_cast<PBYTE>(const_cast<char *>(group.data())), TRUE, p.size, p.size, LR_DEFAULTCOLOR);
        std::string_view bits = Resource(RT_ICON, MAKEINTRESOURCEW(id));
        ASSERT_FALSE(bits.empty());
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char *>(bits.data())),
            DWORD(bits.size()), TRUE, 0x00030000, p.size, p.size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << "the picture does not decode";
        // The same size once more through the call that does the search and the decoding in one,
        // as a program would ask for it.
        HICON loaded = static_cast<HICON>(LoadImageW(
            m_module, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, p.size, p.size, LR_DEFAULTCOLOR));
        ASSERT_NE(loaded, nullptr);
        for (HICON h : { icon, loaded }) {
            ICONINFO info {};
            // Hands out new copies of the bitmaps, which have to be deleted here; hbmColor is null
            // for an icon in black and white.
            ASSERT_TRUE(GetIconInfo(h, &info));
            BITMAP mask {};
            GetObjectW(info.hbmMask, sizeof mask, &mask);
            EXPECT_EQ(mask.bmWidth, p.size);
            // A mask without a colour bitmap holds both, one above the other.
            EXPECT_EQ(mask.bmHeight, info.hbmColor ? p.size : 2 * p.size);
            DeleteObject(info.hbmMask);
            DeleteObject(info.hbmColor);
            DestroyIcon(h);
        }
    }
}

// --- The version record ----------------------------------------------------

std::optional<std::wstring> VersionString(const std::vector<char> &block, const std::wstring &name)
{
    void *value = nullptr;
    UINT length = 0;
    // 0409 is the language and 04B0 the code page, 1200 in decimal: the same pair that the test
    // expects of the translation entry.
    std::wstring path = L"\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length))
        return std::nullopt;
    std::wstring text(static_cast<const wchar_t *>(value), length);
    // The length counts the closing NUL, which would make the text differ from one without it.
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

TEST_F(ProgramResources, VersionRecordIsTheProgramsRecord)
{
    std::wstring path = ProgramPath();
    // Read from the file by its path, not from the loaded module as the other resources are.
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_NE(size, 0u) << "no version record: " << GetLastError();
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    const VersionRecord &record = ProgramVersion();
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    ASSERT_EQ(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    auto numbers = [](DWORD ms, DWORD ls) {
        std::ostringstream text;
        text << HIWORD(ms) << '.' << LOWORD(ms) << '.' << HIWORD(ls) << '.' << LOWORD(ls);
        return text.str();
    };
    EXPECT_EQ(numbers(fixed->dwFileVersionMS, fixed->dwFileVersionLS), record.fileVersion);
    EXPECT_EQ(numbers(fixed->dwProductVersionMS, fixed->dwProductVersionLS), record.productVersion);
    EXPECT_EQ(fixed->dwFileOS, DWORD(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(fixed->dwFileFlags, 0u);

    // U.S. English texts in Unicode.
    DWORD *translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(
        block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length));
    // Four bytes are exactly one pair of language and code page, so a second translation fails
    // here.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(LOWORD(*translation), 0x0409);
    EXPECT_EQ(HIWORD(*translation), 1200);

    // The name the file has now is the one expected. With no separator in the path, npos + 1 is 0
    // and the whole path is the name.
    std::wstring fileName = path.substr(path.find_last_of(L"\\/") + 1);
    const std::pair<const wchar_t *, std::wstring> kTexts[] = {
        { L"CompanyName", Wide(record.companyName) },
        { L"FileDescription", g_description.value_or(Wide(record.fileDescription)) },
        { L"FileVersion", Wide(record.fileVersionText) },
        { L"InternalName", Wide(record.internalName) },
        { L"OriginalFilename", fileName },
        { L"ProductName", Wide(record.productName) },
        { L"ProductVersion", Wide(record.productVersionText) },
    };
    // A missing text is an empty optional and differs even from an expected empty string.
    for (const auto &[name, expected] : kTexts)
        EXPECT_EQ(VersionString(block, name), expected) << Narrow(name);
}

// --- The manifest ----------------------------------------------------------

TEST_F(ProgramResources, ManifestAsksForCommonControlsSixPerMonitorDpiAndNoElevation)
{
    ASSERT_FALSE(Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID).empty())
        << "no manifest where Windows looks for a program's";
    // Read by the system's own parser, as when the program starts.
    std::wstring path = ProgramPath();
    ACTCTXW request {};
    request.cbSize = sizeof request;
    // Makes the call look for the manifest among the resources of lpSource, under the number given
    // below.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    HANDLE context = CreateActCtxW(&request);
    // Failure is INVALID_HANDLE_VALUE here, not null.
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "the manifest is refused: " << GetLastError();

    ULONG_PTR cookie = 0;
    // The search for the DLL below looks in the thread's active context, so this one has to be
    // made active first. The later queries are given the handle and work after it is deactivated.
    ASSERT_TRUE(ActivateActCtx(context, &cookie));
    ACTCTX_SECTION_KEYED_DATA data {};
    data.cbSize = sizeof data;
    EXPECT_TRUE(FindActCtxSectionStringW(
        0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &data))
        << "comctl32.dll is not redirected to version 6";
    DeactivateActCtx(0, cookie);

    wchar_t value[64] {};
    SIZE_T written = 0;
    EXPECT_TRUE(QueryActCtxSettingsW(0, context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
        L"dpiAwareness", value, ARRAYSIZE(value), &written));
    // The setting may be a list in order of preference: of "PerMonitorV2, PerMonitor" the first is
    // kept. Without a comma the whole value is.
    EXPECT_EQ(std::wstring(value).substr(0, std::wstring(value).find(L',')), L"PerMonitorV2");

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level {};
    EXPECT_TRUE(QueryActCtxW(
        0, context, nullptr, RunlevelInformationInActivationContext, &level, sizeof level, nullptr));
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    ReleaseActCtx(context);
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // What GoogleTest leaves is this program's own: read as Windows gave it.
    int count = 0;
    // The wide command line keeps characters that argv may lose in the code page. It still has
    // GoogleTest's own options, which match neither prefix and are passed over.
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) {
        std::wstring arg = args[i];
        if (arg.rfind(L"--program=", 0) == 0)
            g_programPath = arg.substr(10);
        else if (arg.rfind(L"--description=", 0) == 0)
            g_description = arg.substr(14);
    }
    // The arguments are one block, freed in one call; the two kept are copies by now.
    LocalFree(args);
    return RUN_ALL_TESTS();
}
