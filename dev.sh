#!/usr/bin/env bash
# Set-up, build, run and test in one place.
#   ./dev.sh run    install what is missing, build, start the form
#   ./dev.sh build  install what is missing, build into build/out/, nothing more
#   ./dev.sh test   install what is missing (the test tools too), build, run
#                   the whole suite (once normally with warnings as errors,
#                   once with AddressSanitizer + UBSan, then each fuzz
#                   target briefly)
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
RUN_PACKAGES=(
  build-essential cmake pkg-config
  libadplug-dev libsdl2-dev
  libansilove-dev libpng-dev
  libtelnet-dev
)
# ... and what the tests, benchmarks and fuzz targets add: GoogleTest,
# libvterm (the tests' terminal), clang with libFuzzer, Debian's telnet for
# the door, tmux, Xvfb and xdotool for windows, lintian for the
# package.
TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev
  clang libclang-rt-14-dev
  telnet tmux xvfb xdotool libx11-dev libxtst-dev
  lintian
)

install_missing() {  # install_missing PACKAGE...
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  # env, since sudo would drop the variable.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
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
    install_missing "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    # For the install test's scratch prefix: the suite installs this tree
    # there instead of building a second one.
    build "$here/build" -DZARV_TESTS=ON -DZARV_BENCH=ON -DZARV_SANITIZE=OFF -DZARV_WERROR=ON \
      -DCMAKE_INSTALL_PREFIX="$here/build/install-test/prefix"
    ctest --test-dir "$here/build" --output-on-failure --no-tests=error -j "$test_jobs"
    "$here/tools/skip_reasons.sh" "$here/build"
    # At -O1 (AddressSanitizer asks for -O1 or more) with line tables only:
    # the same checks and reports, in half the build time.
    build "$here/build-asan" -DZARV_SANITIZE=ON -DZARV_TESTS=ON -DZARV_BENCH=OFF \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      ctest --test-dir "$here/build-asan" --output-on-failure --no-tests=error -j "$test_jobs"
    "$here/tools/skip_reasons.sh" "$here/build-asan"
    # The fuzz targets, built by clang with libFuzzer, each for a few seconds.
    configure "$here/build-fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DZARV_FUZZ=ON -DZARV_TESTS=OFF -DZARV_BENCH=OFF -DZARV_SANITIZE=OFF
    cmake --build "$here/build-fuzz" -j "$jobs" --target fuzz_targets
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      ctest --test-dir "$here/build-fuzz" --output-on-failure --no-tests=error -j "$jobs"
    ;;
  *)
    echo "usage: $0 run | build | test" >&2
    exit 2
    ;;
esac
