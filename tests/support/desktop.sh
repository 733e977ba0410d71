# Sourced, after scratch.sh, by the checks that run the program on a
# private X desktop: skipping with the reason when a tool is missing,
# waiting for an event rather than a moment, and a private Xvfb.
skip() { echo "SKIPPED: $*"; exit 77; }

# Skips unless every tool is there.
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "missing $tool (scripts/deps.sh test installs it)"
    done
}

# Runs the command until it succeeds, for up to WAIT_SECONDS (20); whether it did.
until_true() {
    local end=$((SECONDS + ${WAIT_SECONDS:-20}))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# Xvfb with one screen of the size given (800x600x24), on a display no one
# uses; DISPLAY names it once it answers. Never reset: by default it resets
# when its last client leaves, and a client that connects meanwhile (the
# window manager just after the probe) is turned away.
start_xvfb() { # screen log
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$1" 3>"$work/display" >"$2" 2>&1 &
    xvfb_pid=$!
    pids+=($!)
    until_true test -s "$work/display" || fail "Xvfb did not start: $(cat "$2")"
    DISPLAY=:$(cat "$work/display")
    export DISPLAY
    until_true xdpyinfo || fail "Xvfb on $DISPLAY does not answer"
}

# openbox, once it manages the screen. Without its minimize animation: a
# window restored from the tray is mapped at once, but until the animation
# ends its frame is drawn smaller than the window, and a click meant for the
# window lands on the desktop behind it (on a busy machine, for seconds).
# With no-keys, without a key of its own either: every key goes to the
# program (Alt+Space is a Win32 window's own, for its system menu).
start_openbox() { # log [no-keys]
    local config=()
    if [ -f /etc/xdg/openbox/rc.xml ]; then
        local edits=(-e 's|<animateIconify>yes</animateIconify>|<animateIconify>no</animateIconify>|')
        [ "${2:-}" != no-keys ] || edits+=(-e '/^<keyboard>/,/^<\/keyboard>/c\<keyboard/>')
        sed "${edits[@]}" /etc/xdg/openbox/rc.xml >"$work/openbox-rc.xml"
        config=(--config-file "$work/openbox-rc.xml")
    elif [ "${2:-}" = no-keys ]; then
        printf '%s\n' '<?xml version="1.0"?>' '<openbox_config xmlns="http://openbox.org/3.4/rc">' \
            '<theme><animateIconify>no</animateIconify></theme><keyboard/></openbox_config>' >"$work/openbox-rc.xml"
        config=(--config-file "$work/openbox-rc.xml")
    fi
    openbox "${config[@]}" >"$1" 2>&1 &
    pids+=($!)
    until_true sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' \
        || fail "openbox did not take the screen: $(cat "$1") ($(xvfb_state))"
}

# Whether the Xvfb of start_xvfb still runs and answers, for a failure.
xvfb_state() {
    local runs=ended answers=no
    kill -0 "${xvfb_pid:-}" 2>/dev/null && runs=running
    xdpyinfo >/dev/null 2>&1 && answers=yes
    echo "Xvfb on $DISPLAY: $runs, answers: $answers"
}

# trayer's notification area at the bottom right, once it shows.
start_trayer() { # log
    trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 28 \
        --transparent false --tint 0x808080 >"$1" 2>&1 &
    pids+=($!)
    local trayer=$!
    # On a loaded machine trayer has been seen to take over 20 s to show.
    WAIT_SECONDS=60 until_true xdotool search --onlyvisible --class trayer || {
        local runs=ended
        kill -0 "$trayer" 2>/dev/null && runs=running
        fail "trayer did not show in a minute (trayer $runs): $(cat "$1") ($(xvfb_state))"
    }
}

# The centre of a Wine program's notification-area icon (the shell's window
# of icon size: another of its windows spans the panel), once trayer has
# taken it in: Wine makes the icon's window first and trayer then moves it
# into its own, so an icon-sized window found elsewhere is not yet where a
# click reaches it.
wine_tray_icon() {
    local tray X Y WIDTH HEIGHT
    tray=$(xdotool search --onlyvisible --class trayer 2>/dev/null | head -1)
    [ -n "$tray" ] || return 0
    eval "$(xdotool getwindowgeometry --shell "$tray" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$')"
    xwininfo -root -tree 2>/dev/null \
        | sed -n 's/.*("explorer.exe" "explorer.exe")  \([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]*  +\([0-9]*\)+\([0-9]*\).*/\3 \4 \1 \2/p' \
        | awk -v tx="$X" -v ty="$Y" -v tw="$WIDTH" -v th="$HEIGHT" '
            $3 >= 8 && $3 <= 48 && $4 >= 8 && $4 <= 48 {
                cx = $1 + $3 / 2; cy = $2 + $4 / 2
                if (cx >= tx && cx < tx + tw && cy >= ty && cy < ty + th) { print cx, cy; exit }
            }'
}
has_wine_tray_icon() { [ -n "$(wine_tray_icon)" ]; }

# The id of the shown window named name (a regular expression), once there is one.
shown_window() { # name
    local id
    for _ in $(seq 400); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}
