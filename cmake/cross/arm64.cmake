# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross/arm64.cmake: a build for Debian's
# arm64 (64-bit ARMv8-A, such as a Raspberry Pi 3, 4, 5 or Zero 2 W with a
# 64-bit system).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZARV_CROSS_TRIPLET aarch64-linux-gnu)
set(ZARV_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian_multiarch.cmake)
