# A cross build through Debian's multiarch: the cross compilers of
# crossbuild-essential-ARCH, the target's libraries from its `:ARCH`
# packages in /usr/lib/TRIPLET, and its programs (build-time tools, tests)
# run by qemu's user-mode emulation, started as a command (no binfmt_misc).
# Included by the per-architecture files beside it, which set
#   ZARV_CROSS_TRIPLET  the GNU triplet, as Debian names the multiarch folder
#   ZARV_CROSS_QEMU     qemu's user-mode program for it
#
# ZARV_CROSS_LIBS (optional): a folder holding the target's files of the
# packages that dpkg can't hold beside the build machine's own (those not
# Multi-Arch: same, such as libadplug), unpacked there as they would be
# installed (./dev.sh fills it). Its pkg-config files come first, and the
# emulated programs find its libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZARV_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZARV_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZARV_CROSS_TRIPLET})

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZARV_CROSS_LIBS)
set(libs "")
if(ZARV_CROSS_LIBS)
  set(libs ${ZARV_CROSS_LIBS}/usr/lib/${ZARV_CROSS_TRIPLET})
endif()

# Debian's pkg-config for the triplet looks in the target's folders alone.
set(PKG_CONFIG_EXECUTABLE ${ZARV_CROSS_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")
if(libs)
  set(ENV{PKG_CONFIG_PATH} ${libs}/pkgconfig)
endif()

# The emulated programs load the target's own C library, from its libc6:ARCH
# (the multiarch loader, /lib/ld-linux-*.so.*). No -L /usr/TRIPLET: the
# cross compiler's copy of the C library is another build, and its loader
# with the system's libc.so.6 makes a forked child hang.
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZARV_CROSS_QEMU})
if(libs)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LD_LIBRARY_PATH=${libs})
endif()
