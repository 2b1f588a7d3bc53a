# Cross build for big-endian 64-bit Linux (IBM Z) with Debian's
# g++-s390x-linux-gnu; tests run under qemu-s390x (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TINTL_CROSS_TRIPLE s390x-linux-gnu)
set(TINTL_QEMU_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
