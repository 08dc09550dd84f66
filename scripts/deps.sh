#!/usr/bin/env bash
# Installs the Debian packages of the groups named (default: build), when any
# is missing:
#   build  what building and running Qor needs
#   test   build, and what the test suite and the benchmarks need
#   fuzz   clang with libFuzzer, for the fuzz targets (docs/fuzzing.md)
#   tools  valgrind, for instruction counts, and Pure Data with its GUI,
#          the launch and window benchmarks' peer (docs/benchmarks.md)
set -euo pipefail

build=(
    build-essential cmake ninja-build ccache lld pkg-config git patch
    juce-modules-source libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxfixes-dev libfreetype-dev
    libjpeg-dev libpng-dev libfontconfig1-dev fonts-dejavu-core fonts-liberation2 fonts-lato
    libspdlog-dev libfmt-dev libssl-dev libcurl4-gnutls-dev ca-certificates libicu-dev libexpat1-dev libpcre3-dev libmimalloc-dev libsqlite3-dev libcairo2-dev
    xdg-utils
)
# The toolkit's tests run on a virtual display and move the input focus
# between X clients; the desktop layer's tests press keys and move the
# pointer (xdotool), put the clipboard in another program's hands (xclip) and
# nest two screens in the virtual display (Xephyr); the drawing tests find the
# DejaVu fonts (the font panel's tests their serif and condensed faces too);
# the window tests run a real window manager (openbox). The cord routing
# benchmark's peer is Boost.Graph's A* (libboost-graph-dev).
# The PDF export's test reads its page back with poppler's tools; the
# screenshot tests take the virtual display's picture and count its colours
# with ImageMagick's import and convert; the window tests ask the window
# manager about its windows with xprop (x11-utils).
test=(googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev liblo-tools xvfb xauth xdotool xclip
      xserver-xephyr fonts-dejavu-core fonts-dejavu-extra openbox openssl libboost-graph-dev poppler-utils
      imagemagick x11-utils)
fuzz=(clang libclang-rt-14-dev)
tools=(valgrind puredata-core puredata-gui)

packages=()
for group in "${@:-build}"; do
    case "$group" in
        build) packages+=("${build[@]}") ;;
        test) packages+=("${build[@]}" "${test[@]}") ;;
        fuzz) packages+=("${build[@]}" "${fuzz[@]}") ;;
        tools) packages+=("${tools[@]}") ;;
        *) echo "deps.sh: unknown group '$group' (build, test, fuzz, tools)" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
