# Shared part of the Linux cross toolchains (s390x-linux-gnu.cmake,
# aarch64-linux-gnu.cmake): Debian's cross compiler for TINTL_CROSS_TRIPLE,
# its libraries under /usr/<triple>, and test programs run under qemu-user
# with that directory as the root for the dynamic loader.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_C_COMPILER NAMES ${TINTL_CROSS_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TINTL_CROSS_TRIPLE}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${TINTL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TINTL_QEMU NAMES qemu-${TINTL_QEMU_ARCH}-static qemu-${TINTL_QEMU_ARCH})
if(TINTL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TINTL_QEMU} -L /usr/${TINTL_CROSS_TRIPLE})
endif()
