# Shared by scripts/test and scripts/run: installs what is missing and configures the build.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BLYX_BUILD_DIR:-$repo/build}"
# A second build under ThreadSanitizer, for the tests of what crosses threads.
tsan_build_dir="$build_dir/tsan"
# A third under AddressSanitizer and UndefinedBehaviorSanitizer, built by clang, for the fuzz targets.
asan_build_dir="$build_dir/asan"
# What the sanitizer build's programs run with: undefined behaviour stops them, but for the
# known cases inside JUCE that the suppressions list.
sanitizer_options=(ASAN_OPTIONS="detect_leaks=1"
                   UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$repo/tests/sanitizers/ubsan.supp")

packages=(build-essential cmake ninja-build ccache pkg-config
          juce-modules-source googletest libgtest-dev libbenchmark-dev
          xvfb xauth
          # JACK's headers for the standalone's JACK support; the rest drive the end-to-end tests.
          libjack-jackd2-dev
          xdotool imagemagick jackd2 python3-mido
          # The sanitizer and fuzzing build.
          clang libclang-rt-14-dev)
# The Windows x64 cross build and its checks under Wine (scripts/windows); dpkg-dev unpacks the
# image libraries' Debian sources.
packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev wine wine64)

install_missing()
{
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "error: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    # jackd2 asks whether to allow real-time priority; the tests run JACK without it.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure [build dir] [cmake options...]: configures the build once.
configure()
{
    local dir="${1:-$build_dir}"
    [ $# -gt 0 ] && shift
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$repo" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
    fi
}

# How many compiles run at once; scripts/test gives the Windows build a share of its own.
jobs="${BLYX_JOBS:-$(nproc 2>/dev/null || echo 4)}"
