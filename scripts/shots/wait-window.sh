# Sourced by the e-map screenshot scripts (after console-under-xvfb.sh). window TITLE waits up to
# 20 s for a window titled TITLE and sets x and y to its top-left corner; when none comes it
# saves a grab of the screen to $DUD_SHOT_PROBE (when set) and fails.
window() {
    local id
    for _ in $(seq 40); do
        if id=$(xdotool search --name "^$1\$" 2>/dev/null | tail -1) && [ -n "$id" ]; then
            eval "$(xdotool getwindowgeometry --shell "$id")"
            x=$X y=$Y
            return 0
        fi
        sleep 0.5
    done
    echo "$(basename "$0"): no window \"$1\"" >&2
    import -window root "$work/failed.png"
    cp "$work/failed.png" "${DUD_SHOT_PROBE:-/dev/null}" 2>/dev/null || true
    return 1
}
