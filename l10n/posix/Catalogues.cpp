// The catalogues through GNU gettext, which libc carries.
#include "l10n/Translate.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

constexpr const char *kDomain = "brindlewick";

// The folder of the running executable, from /proc; "" when unknown.
std::string ExecutableFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string exe(path, static_cast<std::size_t>(length));
    return exe.substr(0, exe.rfind('/'));
}

bool IsFolder(const std::string &path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void BindCatalogues()
{
    // The build puts each program one folder below its top, and the
    // catalogues in locale/ there; an installed copy has them in
    // share/locale beside its bin/. BRINDLEWICK_LOCALEDIR names another
    // folder (an empty one keeps the English texts while Qt's follow the
    // language).
    const char *named = std::getenv("BRINDLEWICK_LOCALEDIR");
    const std::string folder = ExecutableFolder();
    std::string chosen = folder + "/" + BRINDLEWICK_LOCALE_FROM_BIN;
    if (named && *named)
        chosen = named;
    else if (IsFolder(folder + "/../locale"))
        chosen = folder + "/../locale";
    bindtextdomain(kDomain, chosen.c_str());
    // Texts go out as UTF-8 whatever the locale's character set, as the
    // window takes them and as the terminal shows them.
    bind_textdomain_codeset(kDomain, "UTF-8");
}

const char *Tr(const char *text)
{
    // The empty id would give the catalogue's header.
    return *text == '\0' ? text : dgettext(kDomain, text);
}

const char *TrN(const char *singular, const char *plural, unsigned long long n)
{
    // A number past what gettext takes gets the form of one with the same
    // last six digits, as gettext's manual advises.
    const unsigned long asked = n <= ULONG_MAX ? static_cast<unsigned long>(n) : n % 1000000 + 1000000;
    return dngettext(kDomain, singular, plural, asked);
}
