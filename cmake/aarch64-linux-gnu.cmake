# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu;
# tests run under qemu-aarch64 (qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TINTL_CROSS_TRIPLE aarch64-linux-gnu)
set(TINTL_QEMU_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
