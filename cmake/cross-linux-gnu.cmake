# A cross build for KLIMP_CROSS_ARCH with Debian's cross compiler
# (g++-ARCH-linux-gnu); the tests run under qemu-user (qemu-ARCH) when it is
# installed. Included by the toolchain file of each processor.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KLIMP_CROSS_ARCH})
set(CMAKE_CXX_COMPILER ${KLIMP_CROSS_ARCH}-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KLIMP_CROSS_ARCH}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(KLIMP_QEMU qemu-${KLIMP_CROSS_ARCH})
if(KLIMP_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KLIMP_QEMU} -L /usr/${KLIMP_CROSS_ARCH}-linux-gnu)
endif()
