# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross/armhf.cmake: a build for Debian's
# armhf (32-bit ARMv7-A with VFPv3-D16 and Thumb-2, hard-float: a Raspberry
# Pi 2 or later with a 32-bit system; not ARMv6, the Pi 1 and Zero).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ZARV_CROSS_TRIPLET arm-linux-gnueabihf)
set(ZARV_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian_multiarch.cmake)
