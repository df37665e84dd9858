#!/usr/bin/env bash
# Set-up, build, run and test in one place.
#   ./dev.sh run    install what is missing, build, start the form
#   ./dev.sh build  install what is missing, build into build/out/, nothing more
#   ./dev.sh test   install what is missing (the test tools too), build, run
#                   the whole suite (once normally with warnings as errors,
#                   once with AddressSanitizer + UBSan, then each fuzz
#                   target briefly)
#   ./dev.sh test ARCH [TEST_PROGRAM...]
#                   for another Debian architecture (arm64, armhf): a cross
#                   build in build-ARCH/ whose suite runs under qemu's
#                   user-mode emulation (warnings as errors; no sanitizers
#                   or fuzzing, which don't run there); with end-to-end
#                   test programs named (e.g. form_e2e_test), only those
#   ./dev.sh package [ARCH]
#                   the Debian package for ARCH (this machine's by default;
#                   arm64, armhf), into dist/, checked by lintian
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
# The suites mostly wait (on the form's 60 ms passes, its 2 s pause before
# saving, a door's line): ctest runs more tests side by side than there are
# cores. Tests that compute (the package's own build) say so with
# PROCESSORS; the fuzz targets run one a core.
test_jobs=$((4 * jobs + 6))
[ "$test_jobs" -le 32 ] || test_jobs=32

# Debian 12 packages that building and running need (build-essential brings
# dpkg-dev, whose dpkg-shlibdeps the Debian package's dependencies come from).
# `file` is CPack's, for finding the programs whose libraries make the
# package's dependencies.
RUN_PACKAGES=(
  build-essential cmake pkg-config file
  libadplug-dev libsdl2-dev
  libansilove-dev libpng-dev
  libtelnet-dev
)
# ... and what the tests, benchmarks and fuzz targets add: GoogleTest,
# libvterm (the tests' terminal), clang with libFuzzer, Debian's telnet for
# the door, tmux, Xvfb, xdotool and a window manager (openbox) for windows,
# lintian for the package.
TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev
  clang libclang-rt-14-dev
  telnet tmux xvfb xdotool openbox libx11-dev libxtst-dev
  lintian
)

# For another architecture: its cross compilers and emulator, and the
# target's libraries (`:ARCH`) beside this machine's own. Of AdPlug, whose
# packages dpkg can't hold beside this machine's (they are not Multi-Arch:
# same), the target's files are unpacked into build-deps-ARCH/ instead
# (libbinio1v5 can be installed).
CROSS_PACKAGES=(crossbuild-essential-@ qemu-user-static dpkg-dev file
  pkgconf:@ libsdl2-dev:@ libansilove-dev:@ libpng-dev:@ libtelnet-dev:@ libbinio1v5:@)
CROSS_UNPACKED=(libadplug-dev libadplug-2.3.3-0 libbinio-dev)
CROSS_TEST_PACKAGES=(libgtest-dev:@ libgmock-dev:@ libvterm-dev:@ libx11-dev:@ libxtst-dev:@
  telnet tmux xvfb xdotool openbox)

native_arch="$(dpkg --print-architecture)"

apt_get() {
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # env, since sudo would drop the variable; the lock may be another apt's
  # for a while.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

install_missing() {  # install_missing PACKAGE...
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
}

cross_toolchain() {  # cross_toolchain ARCH: the toolchain file, or a refusal
  local file="$here/cmake/cross/$1.cmake"
  if [ ! -f "$file" ]; then
    echo "No cross build for '$1': cmake/cross/ has $(cd "$here/cmake/cross" && ls -- *.cmake | grep -v debian_ | sed 's/\.cmake$//' | tr '\n' ' ')" >&2
    exit 2
  fi
  echo "$file"
}

# prepare_cross ARCH [PACKAGE...]: the architecture known to dpkg, its
# packages (and those named, `@` standing for ARCH) installed, AdPlug's
# unpacked into build-deps-ARCH/.
prepare_cross() {
  local arch="$1"; shift
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Adding the $arch architecture to dpkg"
    "${sudo[@]}" dpkg --add-architecture "$arch"
    apt_get update -qq
  fi
  install_missing "${CROSS_PACKAGES[@]//@/$arch}" "${@//@/$arch}"

  local deps="$here/build-deps-$arch"
  local triplet
  triplet="$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)"
  [ -f "$deps/unpacked" ] && return 0
  echo "Unpacking the $arch files of: ${CROSS_UNPACKED[*]}"
  rm -rf "$deps"
  mkdir -p "$deps/debs"
  (cd "$deps/debs" && apt_get -o APT::Sandbox::User=root download -qq "${CROSS_UNPACKED[@]/%/:$arch}")
  for deb in "$deps"/debs/*.deb; do dpkg-deb -x "$deb" "$deps"; done
  # The runtime library's control files, where dpkg-shlibdeps finds the
  # package's shlibs: the folder reads as that package's build tree.
  dpkg-deb -e "$deps"/debs/libadplug-2.3.3-0_*.deb "$deps/DEBIAN"
  # Its pkg-config files name the folder; the development link of libbinio
  # goes to the installed library.
  sed -i "s|^prefix=.*|prefix=$deps/usr|" "$deps/usr/lib/$triplet/pkgconfig/"*.pc
  ln -sf "/usr/lib/$triplet/$(readlink "$deps/usr/lib/$triplet/libbinio.so")" "$deps/usr/lib/$triplet/libbinio.so"
  touch "$deps/unpacked"
}

# package ARCH: the .deb for ARCH into dist/, and lintian's verdict on it.
package() {
  local arch="$1" dir="$here/build-package-$1"
  local cross=() toolchain
  install_missing "${RUN_PACKAGES[@]}" lintian
  if [ "$arch" != "$native_arch" ]; then
    toolchain="$(cross_toolchain "$arch")"
    cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZARV_CROSS_LIBS="$here/build-deps-$arch")
    prepare_cross "$arch"
  fi
  # Built for /usr, where the program knows it will live.
  build "$dir" "${cross[@]}" -DCMAKE_INSTALL_PREFIX=/usr \
    -DZARV_TESTS=OFF -DZARV_BENCH=OFF -DZARV_SANITIZE=OFF
  rm -rf "$dir/deb"
  (cd "$dir" && cpack -G DEB -B "$dir/deb" >/dev/null)
  local deb
  deb="$(ls "$dir"/deb/*.deb)"
  mkdir -p "$here/dist"
  cp "$deb" "$here/dist/"
  deb="$here/dist/$(basename "$deb")"
  local tags
  tags="$(lintian --tag-display-limit 0 "$deb" 2>/dev/null || true)"
  if [ -n "$tags" ]; then
    echo "lintian on $deb:" >&2
    echo "$tags" >&2
    grep -q '^[EW]: ' <<<"$tags" && exit 1
  fi
  echo "Made: dist/$(basename "$deb") ($(dpkg-deb -f "$deb" Architecture); Depends: $(dpkg-deb -f "$deb" Depends))"
}

# test_cross ARCH [TEST_PROGRAM...]: the suite, or the named programs' tests,
# of a cross build under the emulator.
test_cross() {
  local arch="$1"; shift
  local dir="$here/build-$arch"
  local toolchain
  toolchain="$(cross_toolchain "$arch")"
  install_missing "${RUN_PACKAGES[@]}"
  prepare_cross "$arch" "${CROSS_TEST_PACKAGES[@]}"
  configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZARV_CROSS_LIBS="$here/build-deps-$arch" \
    -DZARV_TESTS=ON -DZARV_BENCH=OFF -DZARV_SANITIZE=OFF -DZARV_WERROR=ON
  if [ $# -eq 0 ]; then
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --output-junit "$dir/Testing/junit.xml"
    "$here/tools/skip_reasons.sh" "$dir"
  else
    # The test programs' tests carry their program's name as a label.
    cmake --build "$dir" -j "$jobs" --target "$@"
    local labels
    labels="^($(IFS='|'; echo "$*"))\$"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" -L "$labels"
  fi
}

build() {  # build <dir> [cmake options...]
  local dir="$1"; shift
  configure "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}

configure() {  # configure <dir> [cmake options...]
  local dir="$1"; shift
  cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

case "${1:-}" in
  run)
    install_missing "${RUN_PACKAGES[@]}"
    build "$here/build" -DZARV_TESTS=OFF -DZARV_BENCH=OFF -DZARV_SANITIZE=OFF
    # The program finds its music in ZARVFORM.exe in the current directory,
    # and writes the .DIS file there.
    cd "$here/build/out"
    exec ./ZARVFORM.exe
    ;;
  build)
    install_missing "${RUN_PACKAGES[@]}"
    build "$here/build" -DZARV_TESTS=OFF -DZARV_BENCH=OFF -DZARV_SANITIZE=OFF
    echo "Built: $here/build/out/ZARVFORM.exe (start it from that folder)"
    ;;
  test)
    if [ -n "${2:-}" ] && [ "$2" != "$native_arch" ]; then
      test_cross "${@:2}"
      exit
    fi
    install_missing "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    # For the install test's scratch prefix: the suite installs this tree
    # there instead of building a second one.
    build "$here/build" -DZARV_TESTS=ON -DZARV_BENCH=ON -DZARV_SANITIZE=OFF -DZARV_WERROR=ON \
      -DCMAKE_INSTALL_PREFIX="$here/build/install-test/prefix"
    ctest --test-dir "$here/build" --output-on-failure --no-tests=error -j "$test_jobs" --output-junit "$here/build/Testing/junit.xml"
    "$here/tools/skip_reasons.sh" "$here/build"
    # At -O1 (AddressSanitizer asks for -O1 or more) with line tables only:
    # the same checks and reports, in half the build time.
    build "$here/build-asan" -DZARV_SANITIZE=ON -DZARV_TESTS=ON -DZARV_BENCH=OFF \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      ctest --test-dir "$here/build-asan" --output-on-failure --no-tests=error -j "$test_jobs" --output-junit "$here/build-asan/Testing/junit.xml"
    "$here/tools/skip_reasons.sh" "$here/build-asan"
    # The fuzz targets, built by clang with libFuzzer, each for a few seconds.
    configure "$here/build-fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DZARV_FUZZ=ON -DZARV_TESTS=OFF -DZARV_BENCH=OFF -DZARV_SANITIZE=OFF
    cmake --build "$here/build-fuzz" -j "$jobs" --target fuzz_targets
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      ctest --test-dir "$here/build-fuzz" --output-on-failure --no-tests=error -j "$jobs"
    ;;
  package)
    package "${2:-$native_arch}"
    ;;
  *)
    echo "usage: $0 run | build | test [ARCH [TEST_PROGRAM...]] | package [ARCH]" >&2
    exit 2
    ;;
esac
