#!/usr/bin/env bash
# The programs' own texts in German, Japanese and Arabic: each program is
# started in each language, from the catalogues the build made, and its
# --help starts with the translated line; every catalogue is complete (no
# text untranslated or fuzzy). The locales are made with localedef into a
# private folder where the system has none (CI has C.UTF-8 only).
#
#   tests/cli/translations-check.sh <po folder> <brindlewick-cli> [<brindlewick>]
set -euo pipefail

po=${1:?po folder}
cli=${2:?brindlewick-cli}
window=${3:-}
for tool in msgfmt localedef; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# The first line of what a command prints, read whole: a pipe closed after
# one line would fail the program's later writes.
first() {
    local text
    text=$("$@" 2>&1) || true
    echo "${text%%$'\n'*}"
}

for file in "$po"/*.po; do
    # msgfmt tells the untranslated and fuzzy ones after the translated.
    stats=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$file" 2>&1) || { fail "$file: $stats"; continue; }
    if [[ $stats =~ ^[0-9]+\ translated\ messages\.$ ]]; then
        echo "ok   $(basename "$file"): $stats"
    else
        fail "$(basename "$file"): $stats"
    fi
done

mkdir "$work/locale"
export LOCPATH=$work/locale
# language, locale, the first line of each program's --help.
while IFS='|' read -r lang locale cliFirst windowFirst; do
    localedef -i "${locale%.UTF-8}" -f UTF-8 "$work/locale/$locale" 2>/dev/null || true
    [ "$(LC_ALL=$locale locale charmap 2>/dev/null)" = UTF-8 ] \
        || { echo "SKIP: localedef could not make $locale"; exit 77; }
    got=$(first env LC_ALL=$locale "$cli" --help)
    [ "$got" = "$cliFirst" ] && echo "ok   brindlewick-cli in $lang: $got" \
        || fail "brindlewick-cli in $lang: [$got], expected [$cliFirst]"
    # A usage error, on standard error, in the language too.
    got=$(first env LANGUAGE=$lang LC_ALL=$locale "$cli" --frobnicate)
    case $lang in
        de) want="brindlewick-cli: unbekannte Option „--frobnicate“" ;;
        ja) want="brindlewick-cli: 認識できないオプション '--frobnicate'" ;;
        ar) want="brindlewick-cli: خيار غير معروف '--frobnicate'" ;;
    esac
    [ "$got" = "$want" ] && echo "ok   brindlewick-cli's usage error in $lang" \
        || fail "brindlewick-cli's usage error in $lang: [$got], expected [$want]"
    if [ -n "$window" ]; then
        got=$(first env LC_ALL=$locale QT_QPA_PLATFORM=offscreen "$window" --help)
        [ "$got" = "$windowFirst" ] && echo "ok   brindlewick in $lang: $got" \
            || fail "brindlewick in $lang: [$got], expected [$windowFirst]"
    fi
done <<'TABLE'
de|de_DE.UTF-8|Aufruf: brindlewick-cli [OPTION]... DATEI...|Aufruf: brindlewick [DATEI]
ja|ja_JP.UTF-8|使い方: brindlewick-cli [オプション]... ファイル...|使い方: brindlewick [ファイル]
ar|ar_EG.UTF-8|الاستخدام: brindlewick-cli [خيار]... ملف...|الاستخدام: brindlewick [ملف]
TABLE

# A counted text takes the form the language has for the number: a file
# with that many names (hard links) is refused with the count in the
# reason. Arabic has a dual, a form for 3 to 10, one for 11 to 99 and one
# for 100 and more.
echo secret >"$work/password"
while IFS='|' read -r lang names want; do
    rm -rf "$work/links" && mkdir "$work/links"
    echo plain >"$work/links/f"
    for ((i = 2; i <= names; i++)); do ln "$work/links/f" "$work/links/l$i"; done
    got=$(first env LANGUAGE=$lang LC_ALL=C.UTF-8 "$cli" --password-file="$work/password" "$work/links/f")
    [ "${got##*(}" = "$want)" ] && echo "ok   $names names in $lang: $want" \
        || fail "$names names in $lang: [$got], expected the reason [$want]"
done <<'TABLE'
en|2|it has 2 names
de|2|sie hat 2 Namen
ja|2|名前が 2 個あります
ar|2|له اسمان
ar|3|له 3 أسماء
ar|10|له 10 أسماء
ar|11|له 11 اسمًا
ar|100|له 100 اسم
ar|102|له 102 اسم
ar|103|له 103 أسماء
TABLE

# LANGUAGE alone, in a locale of another language: the command line follows it.
localedef -i en_US -f UTF-8 "$work/locale/en_US.UTF-8" 2>/dev/null || true
got=$(first env LANGUAGE=ja LC_ALL=en_US.UTF-8 "$cli" --help)
[ "$got" = "使い方: brindlewick-cli [オプション]... ファイル..." ] && echo "ok   LANGUAGE=ja in en_US.UTF-8" \
    || fail "LANGUAGE=ja in en_US.UTF-8: [$got]"
# Without LC_ALL, LANGUAGE picks it too, in C.UTF-8 (CI's only locale);
# in the C locale, which asks for no language, the texts stay English.
got=$(first env -u LC_ALL LANG=C.UTF-8 LANGUAGE=de "$cli" --help)
[ "$got" = "Aufruf: brindlewick-cli [OPTION]... DATEI..." ] && echo "ok   LANGUAGE=de in C.UTF-8" \
    || fail "LANGUAGE=de in C.UTF-8: [$got]"
got=$(first env LANGUAGE=de LC_ALL=C "$cli" --help)
[ "$got" = "Usage: brindlewick-cli [OPTION]... FILE..." ] && echo "ok   C stays English" \
    || fail "LANGUAGE=de in C: [$got]"

[ "$failures" -eq 0 ]
