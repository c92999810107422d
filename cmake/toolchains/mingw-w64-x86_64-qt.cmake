# Cross-compiles Spotwise for 64-bit Windows with the desktop program: the
# MinGW-w64 toolchain of mingw-w64-x86_64.cmake plus a Qt built for Windows
# (tools/windows-qt makes one; tools/windows uses this file).
#
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64-qt.cmake \
#     -DSPOTWISE_QT_WINDOWS_PREFIX=$HOME/.cache/spotwise/qt-windows-.../prefix

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

set(SPOTWISE_QT_WINDOWS_PREFIX "" CACHE PATH "Qt built for Windows (its install prefix)")
if(NOT SPOTWISE_QT_WINDOWS_PREFIX)
  message(FATAL_ERROR "Set SPOTWISE_QT_WINDOWS_PREFIX to a Qt built for Windows (tools/windows-qt)")
endif()
# try_compile projects read this file again: hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SPOTWISE_QT_WINDOWS_PREFIX)

# The find-root modes are ONLY, so the prefix goes on the root path; moc, rcc
# and uic are the host's (Debian's qt6-base-dev, the same Qt version).
list(APPEND CMAKE_FIND_ROOT_PATH ${SPOTWISE_QT_WINDOWS_PREFIX})
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Under Wine the programs find the Qt DLLs and the MinGW runtime (copied
# beside them by tools/windows-qt) through WINEPATH, and the plugins relative
# to Qt6Core.dll. Qt Test and qDebug write to the debugger, not to a pipe,
# when no console is attached, unless told otherwise.
if(SPOTWISE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all LANG=C.UTF-8
    WINEPATH=Z:${SPOTWISE_QT_WINDOWS_PREFIX}/bin QT_FORCE_STDERR_LOGGING=1 ${SPOTWISE_WINE})
endif()
