# Cross-compiles Spotwise for 64-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix). The posix thread variant is the one with
# std::thread, std::mutex and std::condition_variable. The programs link the
# C and C++ runtimes statically, so an .exe needs no DLL beside it; tests and
# test discovery run them under Wine.
#
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SPOTWISE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SPOTWISE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SPOTWISE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SPOTWISE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SPOTWISE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Under Wine with a prefix of its own inside the build folder (made on first
# use, about 700 MB), quiet, and with a UTF-8 locale.
find_program(SPOTWISE_WINE NAMES wine wine64)
if(SPOTWISE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all LANG=C.UTF-8 ${SPOTWISE_WINE})
endif()
