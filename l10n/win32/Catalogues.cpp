// Windows has no catalogues yet: the texts stay in English, which is what
// a language without a catalogue shows on Linux too.
#include "l10n/Translate.h"

void BindCatalogues() { }

const char *Tr(const char *text)
{
    return text;
}

const char *TrN(const char *singular, const char *plural, unsigned long long n)
{
    return n == 1 ? singular : plural;
}
