# Sourced by the build scripts: where things are, and a compiler cache that a
# fresh clone in another folder still hits.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# The test programs share a precompiled header; these let the cache serve them.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
JOBS="${JOBS:-$(nproc)}"

# configure_and_build <build dir> [--target <target>] [cmake options...]
# Builds everything, or only the target named.
configure_and_build() {
    local dir="$1"; shift
    local target=()
    if [ "${1:-}" = --target ]; then
        target=(--target "$2")
        shift 2
    fi
    cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null
    # The precompiled headers are made by the compiler itself, never taken
    # from the compiler cache: it has handed back one made from an older
    # version of the library's headers (a function declared since was then
    # compiled hidden). Ninja makes them only when they are out of date.
    local pch
    pch=$(ninja -C "$ROOT/$dir" -t targets all 2>/dev/null | sed -n 's/^\(.*\.gch\): .*/\1/p')
    if [ -n "$pch" ]; then
        # Quiet unless it fails: then what the compiler said is shown.
        local out
        # shellcheck disable=SC2086
        if ! out=$(CCACHE_DISABLE=1 ninja -C "$ROOT/$dir" -j "$JOBS" $pch 2>&1); then
            printf '%s\n' "$out" >&2
            echo "configure_and_build: the precompiled headers of $dir could not be made" >&2
            return 1
        fi
    fi
    cmake --build "$ROOT/$dir" --parallel "$JOBS" "${target[@]}"
}
