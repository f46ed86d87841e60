# Windows build for x86-64 with mingw-w64 (Debian: g++-mingw-w64-x86-64):
# klimp.exe and klimp32.exe, linked statically so that they need nothing but
# Windows itself; the tests run under wine (Debian: wine, wine64) when it is
# installed.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The POSIX threads variant: the output's writer thread, and GoogleTest's.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The stack of a Windows thread is aligned to 16 bytes only, and GCC does not
# realign it for the 32- and 64-byte vectors it spills there: the assembler
# makes every aligned vector move an unaligned one, which costs nothing on
# aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
# The compiler's runtime and the threads inside the programs, not DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
find_program(KLIMP_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(KLIMP_ENV env NO_CMAKE_FIND_ROOT_PATH)
find_program(KLIMP_SETARCH setarch NO_CMAKE_FIND_ROOT_PATH)
if(KLIMP_WINE AND KLIMP_ENV AND KLIMP_SETARCH)
  # Without wine's own notes on standard error, which would mix with the
  # programs'. env starts it with the signals as they were (an ignored
  # SIGXFSZ stays ignored), as cmake -E env does not. setarch -R turns off
  # address space randomization: a wine without its preloader (Debian's)
  # finds the heap where the Windows shared data must go in about one
  # start of 2,000, and the program ends at once with status 1 (wine's
  # "failed to map the shared user data" is among the notes left out).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KLIMP_ENV} WINEDEBUG=-all ${KLIMP_SETARCH} -R ${KLIMP_WINE})
endif()
