// The catalogues that msgfmt compiles, read here: Windows has no gettext.
// A catalogue is loaded whole at the start; one that does not hold
// together is left out, and the texts stay English.
#include "l10n/Translate.h"

#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kMagic = 0x950412de;

struct Catalogue {
    // By the message id (the singular's, for a counted text): the forms,
    // one for a plain text.
    std::map<std::string, std::vector<std::string>, std::less<>> texts;
    std::string plural; // the expression that picks a form for n
};

std::unique_ptr<Catalogue> s_catalogue;

std::optional<std::wstring> Environment(const wchar_t *name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size)
        return std::nullopt;
    value.resize(length);
    return value;
}

std::wstring ExecutableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/"));
}

bool IsFolder(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> ReadWhole(const std::wstring &path)
{
    HANDLE file
        = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::string> out;
    LARGE_INTEGER size {};
    // A catalogue is far below this; a bigger file is not one.
    if (GetFileSizeEx(file, &size) && size.QuadPart < (64 << 20)) {
        std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD got = 0;
        if (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)
            && got == bytes.size())
            out = std::move(bytes);
    }
    CloseHandle(file);
    return out;
}

// The languages asked for, the most wanted first, as gettext takes them:
// LANGUAGE's list, else the first of LC_ALL, LC_MESSAGES, LANG that is
// set, else the user's language in Windows. "C" and "POSIX" ask for English.
std::vector<std::string> Languages()
{
    auto narrow = [](const std::wstring &wide) {
        std::string out;
        for (const wchar_t c : wide)
            out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    };
    std::string locale;
    for (const wchar_t *name : { L"LC_ALL", L"LC_MESSAGES", L"LANG" }) {
        if (auto value = Environment(name); value && !value->empty()) {
            locale = narrow(*value);
            break;
        }
    }
    if (locale.empty()) {
        wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
        if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) {
            locale = narrow(name);
            // The language of the user's interface wins over the region's
            // formats, where the two differ.
            const LANGID ui = GetUserDefaultUILanguage();
            wchar_t uiName[LOCALE_NAME_MAX_LENGTH] = {};
            if (LCIDToLocaleName(MAKELCID(ui, SORT_DEFAULT), uiName, LOCALE_NAME_MAX_LENGTH, 0) > 0)
                locale = narrow(uiName);
        }
    }
    if (locale == "C" || locale.starts_with("C.") || locale == "POSIX")
        return {};
    std::vector<std::string> asked;
    if (auto list = Environment(L"LANGUAGE"); list && !list->empty()) {
        const std::string text = narrow(*list);
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t end = std::min(text.find(':', start), text.size());
            if (end > start)
                asked.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    asked.push_back(locale);
    // de_DE.UTF-8@euro and de-DE are looked up as de_DE, then de.
    std::vector<std::string> out;
    for (std::string name : asked) {
        name = name.substr(0, name.find_first_of(".@"));
        for (char &c : name)
            if (c == '-')
                c = '_';
        if (name.empty())
            continue;
        out.push_back(name);
        if (const std::size_t region = name.find('_'); region != std::string::npos)
            out.push_back(name.substr(0, region));
    }
    return out;
}

std::uint32_t Word(const std::string &bytes, std::size_t at, bool swapped)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    if (swapped)
        value = (value >> 24) | ((value >> 8) & 0xff00) | ((value << 8) & 0xff0000) | (value << 24);
    return value;
}

// The strings of a compiled catalogue; nothing when an offset or a length
// points outside the file or a string lacks its NUL.
std::unique_ptr<Catalogue> Parse(const std::string &bytes)
{
    if (bytes.size() < 28)
        return nullptr;
    bool swapped = false;
    if (Word(bytes, 0, false) != kMagic) {
        swapped = true;
        if (Word(bytes, 0, true) != kMagic)
            return nullptr;
    }
    if (Word(bytes, 4, swapped) >> 16 != 0) // only major revision 0 is known
        return nullptr;
    const std::uint64_t count = Word(bytes, 8, swapped);
    const std::uint64_t originals = Word(bytes, 12, swapped);
    const std::uint64_t translations = Word(bytes, 16, swapped);
    if (originals + count * 8 > bytes.size() || translations + count * 8 > bytes.size())
        return nullptr;
    auto string = [&](std::uint64_t table, std::uint64_t i) -> std::optional<std::string> {
        const std::uint64_t length = Word(bytes, static_cast<std::size_t>(table + i * 8), swapped);
        const std::uint64_t offset = Word(bytes, static_cast<std::size_t>(table + i * 8 + 4), swapped);
        if (offset + length >= bytes.size() || bytes[static_cast<std::size_t>(offset + length)] != '\0')
            return std::nullopt;
        return bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    };
    auto catalogue = std::make_unique<Catalogue>();
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::optional<std::string> original = string(originals, i);
        const std::optional<std::string> translation = string(translations, i);
        if (!original || !translation)
            return nullptr;
        // A counted text's id is its singular, NUL, its plural; its forms
        // are NUL-separated too.
        std::vector<std::string> forms;
        for (std::size_t start = 0;;) {
            const std::size_t end = translation->find('\0', start);
            forms.push_back(translation->substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        const std::string id = original->substr(0, original->find('\0'));
        if (id.empty()) {
            const std::size_t at = translation->find("plural=");
            if (at != std::string::npos) {
                const std::size_t end = translation->find_first_of(";\n", at);
                catalogue->plural
                    = translation->substr(at + 7, end == std::string::npos ? end : end - at - 7);
            }
            continue;
        }
        catalogue->texts.emplace(id, std::move(forms));
    }
    return catalogue;
}

// The plural expression, a small part of C: n, numbers, ( ), ! and the
// arithmetic, comparison, logical and conditional operators.
class Plural {
public:
    Plural(std::string_view text, unsigned long n)
        : m_text(text)
        , m_n(n)
    {
    }

    // The form's index; nothing when the expression is not one.
    std::optional<unsigned long> Evaluate()
    {
        const unsigned long value = Conditional();
        Skip();
        if (m_failed || m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    void Skip()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
            ++m_at;
    }

    bool Take(std::string_view token)
    {
        Skip();
        if (m_text.substr(m_at, token.size()) != token)
            return false;
        // "<" is not the start of "<=", nor "!" of "!=", and so on.
        if (token.size() == 1 && m_at + 1 < m_text.size() && m_text[m_at + 1] == '='
            && std::string_view("<>!=").find(token[0]) != std::string_view::npos)
            return false;
        m_at += token.size();
        return true;
    }

    unsigned long Conditional()
    {
        const unsigned long test = Or();
        if (!Take("?"))
            return test;
        const unsigned long yes = Conditional();
        if (!Take(":"))
            m_failed = true;
        const unsigned long no = Conditional();
        return test ? yes : no;
    }

    unsigned long Or()
    {
        unsigned long value = And();
        while (Take("||")) {
            const unsigned long right = And();
            value = value || right;
        }
        return value;
    }

    unsigned long And()
    {
        unsigned long value = Equality();
        while (Take("&&")) {
            const unsigned long right = Equality();
            value = value && right;
        }
        return value;
    }

    unsigned long Equality()
    {
        unsigned long value = Relation();
        for (;;) {
            if (Take("=="))
                value = value == Relation();
            else if (Take("!="))
                value = value != Relation();
            else
                return value;
        }
    }

    unsigned long Relation()
    {
        unsigned long value = Sum();
        for (;;) {
            if (Take("<="))
                value = value <= Sum();
            else if (Take(">="))
                value = value >= Sum();
            else if (Take("<"))
                value = value < Sum();
            else if (Take(">"))
                value = value > Sum();
            else
                return value;
        }
    }

    unsigned long Sum()
    {
        unsigned long value = Product();
        for (;;) {
            if (Take("+"))
                value += Product();
            else if (Take("-"))
                value -= Product();
            else
                return value;
        }
    }

    unsigned long Product()
    {
        unsigned long value = Unary();
        for (;;) {
            const bool times = Take("*");
            const bool divide = !times && Take("/");
            const bool remainder = !times && !divide && Take("%");
            if (!times && !divide && !remainder)
                return value;
            const unsigned long right = Unary();
            if (times)
                value *= right;
            else if (right == 0)
                m_failed = true;
            else
                value = divide ? value / right : value % right;
        }
    }

    unsigned long Unary()
    {
        if (Take("!"))
            return !Unary();
        if (Take("(")) {
            const unsigned long value = Conditional();
            if (!Take(")"))
                m_failed = true;
            return value;
        }
        if (Take("n"))
            return m_n;
        Skip();
        if (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            unsigned long value = 0;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                value = value * 10 + static_cast<unsigned long>(m_text[m_at++] - '0');
            return value;
        }
        m_failed = true;
        return 0;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    unsigned long m_n;
    bool m_failed = false;
};

} // namespace

void BindCatalogues()
{
    // As on Linux: the build's locale/ one folder above the program when it
    // runs from the build, else the installed share\locale beside bin\;
    // BRINDLEWICK_LOCALEDIR names another folder.
    s_catalogue.reset();
    const std::wstring folder = ExecutableFolder();
    std::wstring chosen = folder + L"\\" BRINDLEWICK_LOCALE_FROM_BIN;
    if (auto named = Environment(L"BRINDLEWICK_LOCALEDIR"); named && !named->empty())
        chosen = *named;
    else if (IsFolder(folder + L"\\..\\locale"))
        chosen = folder + L"\\..\\locale";
    for (const std::string &language : Languages()) {
        const std::wstring wide(language.begin(), language.end());
        const std::optional<std::string> bytes
            = ReadWhole(chosen + L"\\" + wide + L"\\LC_MESSAGES\\brindlewick.mo");
        if (!bytes)
            continue;
        // A damaged catalogue ends the search: English, not a lesser choice.
        s_catalogue = Parse(*bytes);
        return;
    }
}

const char *Tr(const char *text)
{
    if (!s_catalogue || *text == '\0')
        return text;
    const auto found = s_catalogue->texts.find(std::string_view(text));
    return found == s_catalogue->texts.end() || found->second[0].empty() ? text : found->second[0].c_str();
}

const char *TrN(const char *singular, const char *plural, unsigned long long n)
{
    const char *english = n == 1 ? singular : plural;
    if (!s_catalogue)
        return english;
    const auto found = s_catalogue->texts.find(std::string_view(singular));
    if (found == s_catalogue->texts.end())
        return english;
    // As on Linux: a number past unsigned long takes the form of one with
    // the same last six digits.
    const unsigned long asked = n <= ULONG_MAX ? static_cast<unsigned long>(n) : n % 1000000 + 1000000;
    // Without a usable expression, the English rule.
    const unsigned long form = Plural(s_catalogue->plural, asked).Evaluate().value_or(asked == 1 ? 0 : 1);
    const std::vector<std::string> &forms = found->second;
    return form < forms.size() && !forms[form].empty() ? forms[form].c_str() : english;
}
