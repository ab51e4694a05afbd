# Shared set-up for run.sh and test.sh (sourced, not run).

TESSARON_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libxtst-dev
    libgtk-3-dev libfftw3-dev
    libgtest-dev libbenchmark-dev
    lv2-dev liblilv-dev lilv-utils
    xvfb xauth
    clang libclang-rt-14-dev
)

# Only the test suite needs these: a real DAW for the host tests. Where they cannot be
# installed, the tests that use them are skipped and say why.
TESSARON_TEST_PACKAGES=(
    ardour
)

tessaron_install_packages() {
    local missing=()
    for p in "${TESSARON_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -eq 0 ]; then
        echo "installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    else
        echo "Tessaron needs these Debian packages. Run this, then try again:"
        echo "  sudo apt-get install ${missing[*]}"
        exit 1
    fi
}

tessaron_install_test_packages() {
    local missing=()
    for p in "${TESSARON_TEST_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -eq 0 ]; then
        echo "installing for the tests: ${missing[*]}"
        apt-get update -qq || true
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" \
            || echo "could not install ${missing[*]}: the tests that need them will be skipped"
    else
        echo "not installed: ${missing[*]} (the tests that need them will be skipped; to run them:"
        echo "  sudo apt-get install ${missing[*]})"
    fi
}

# tessaron_build BUILD_TYPE DIR [extra cmake args...]
tessaron_build() {
    local type=$1 dir=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}
