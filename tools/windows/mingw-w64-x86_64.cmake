# CMake toolchain for 64-bit Windows with Debian's mingw-w64 (posix threads,
# so std::thread and std::mutex work). The libraries are looked up only in
# the cross sysroot that tools/build-windows.sh fills, named by the
# environment variable MERU_WIN_SYSROOT (an environment variable, because
# CMake reads this file again in every try_compile project).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

if(NOT DEFINED ENV{MERU_WIN_SYSROOT})
  message(FATAL_ERROR "MERU_WIN_SYSROOT is not set: run tools/build-windows.sh")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $ENV{MERU_WIN_SYSROOT})
set(CMAKE_PREFIX_PATH $ENV{MERU_WIN_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the sysroot's .pc files and nothing of the build machine.
set(ENV{PKG_CONFIG_LIBDIR} $ENV{MERU_WIN_SYSROOT}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
