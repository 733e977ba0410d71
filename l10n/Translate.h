// The program's own texts in the user's language, from the catalogue of
// the text domain "brindlewick". The English text is the message id:
// without a catalogue for the language, it is shown as it is.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Binds the domain to the catalogues of this copy: those the build made
// beside the executable when it runs from the build folder, else the
// installed ones; BRINDLEWICK_LOCALEDIR, when set, names the folder. The language is the locale's (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG), so the caller sets the locale first.
void BindCatalogues();

// text in the user's language; "" stays "".
const char *Tr(const char *text);

// The text that counts n things, in the form the user's language takes for
// n: singular and plural are the English forms for one and for any other
// number. The number itself is filled in by Fill().
const char *TrN(const char *singular, const char *plural, unsigned long long n);

// Marks a text for the catalogue where it is defined; Tr() translates it
// where it is shown.
constexpr const char *TrLater(const char *text)
{
    return text;
}

// The same for a text that is not NUL-terminated where it is kept.
std::string TrText(std::string_view text);

// text with %1, %2, ... replaced by the arguments, in whatever order the
// language puts them.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> args);
