#!/usr/bin/env bash
# The bash completion of both programs, in a real bash: the completion
# file is sourced, `complete -p` shows it bound to the program, and the
# completion function is run on the words a user has typed (COMP_WORDS,
# COMP_CWORD, split at "=" as bash splits them), in a folder of files with
# awkward names. Every option the program's --help names is offered.
#
#   tests/cli/completion-check.sh <completion folder> <brindlewick-cli> [<brindlewick>]
set -euo pipefail

folder=$(cd "${1:?completion folder}" && pwd)
cli=$(realpath "${2:?brindlewick-cli}")
window=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

mkdir "$work/files" "$work/files/sub dir"
touch "$work/files/a file.txt" "$work/files/another" "$work/files/--hidden" "$work/files/b"

# What the completion offers for the words (the last is the one being
# completed), one per line, sorted.
offered() { # program words...
    local program=$1
    shift
    (cd "$work/files" && bash --norc --noprofile -c '
        source "$1/$2" || exit 3
        complete -p "$2" | grep -q -- "-F " || { echo "not bound: $(complete -p "$2")"; exit 4; }
        shift 2
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "$(complete -p "${COMP_WORDS[0]}" | sed -n "s/.*-F \([^ ]*\).*/\1/p")" "${COMP_WORDS[0]}" \
            "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' bash "$folder" "$program" "$program" "$@")
}

expect() { # name expected program words...
    local name=$1 expected=$2
    shift 2
    local got
    got=$(offered "$@") || { fail "$name: the completion failed: $got"; return; }
    if [ "$got" = "$(printf '%b' "$expected" | sort)" ]; then
        echo "ok   $name"
    else
        fail "$name: offered [$(tr '\n' '|' <<<"$got")], expected [$(printf '%b' "$expected" | sort | tr '\n' '|')]"
    fi
}

expect CliOptions '--\n--batch=\n--help\n--password-fd=\n--password-file=\n--quiet\n--verbose\n--version' brindlewick-cli --
expect CliShortHelp '-h' brindlewick-cli -h
expect CliShortQuiet '-q' brindlewick-cli -q
expect CliTwoOptions '--verbose\n--version' brindlewick-cli --v
expect CliOneOption '--version' brindlewick-cli --vers
expect CliFiles 'a file.txt\nanother' brindlewick-cli a
expect CliFilesAfterAFile 'b' brindlewick-cli 'a file.txt' b
expect CliFolders 'sub dir' brindlewick-cli su
expect CliAfterDashDashAllAreFiles '--hidden' brindlewick-cli -- --h
expect CliPasswordFile 'a file.txt\nanother' brindlewick-cli --password-file = a
expect CliPasswordFileEmpty '--hidden\na file.txt\nanother\nb\nsub dir' brindlewick-cli --password-file =
expect CliPasswordFileUnsplit 'a file.txt\nanother' brindlewick-cli --password-file=a
expect CliPasswordFdIsANumber '' brindlewick-cli --password-fd = ''
expect CliBatchIsANumber '' brindlewick-cli --batch = ''
expect WindowOptions '--help\n--version' brindlewick --
expect WindowFile 'a file.txt\nanother' brindlewick a

# In step with --help: each option it names is offered.
helps() { # program completion
    local program=$1 name=$2 options got option
    # The option table's lines: "  -h, --help ...", "      --batch=N ...".
    options=$("$program" --help | grep -E '^ +-' | sed -E 's/^ +//; s/  .*//' | grep -oE -- '--?[a-z][a-z-]*=?' | sort -u)
    [ -n "$options" ] || { fail "$name: no options in --help"; return; }
    got=$(offered "$name" -)$'\n'$(offered "$name" --)
    for option in $options; do
        grep -qxF -- "$option" <<<"$got" || fail "$name: --help names $option, the completion does not offer it"
    done
    echo "ok   $name offers every option of its --help: $(tr '\n' ' ' <<<"$options")"
}
helps "$cli" brindlewick-cli
[ -z "$window" ] || QT_QPA_PLATFORM=offscreen helps "$window" brindlewick

[ "$failures" -eq 0 ]
