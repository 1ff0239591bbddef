# Cross-building for 64-bit Windows with Debian's MinGW-w64 GCC (posix threads, whose long double
# is the 80-bit x87 type as on Linux). The libraries built for Windows (Qt, libzip, expat, ISA-L)
# lie in ZZ_WINDOWS_PREFIX, which scripts/windows-toolchain fills and prints:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DZZ_WINDOWS_PREFIX=$(scripts/windows-toolchain --prefix)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_zz_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_zz_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_zz_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_zz_triplet}-windres)
set(CMAKE_OBJDUMP /usr/bin/${_zz_triplet}-objdump CACHE FILEPATH "objdump for PE files")

# The prefix reaches the compiler checks' own projects through the environment as well.
if(NOT ZZ_WINDOWS_PREFIX AND DEFINED ENV{ZZ_WINDOWS_PREFIX})
    set(ZZ_WINDOWS_PREFIX "$ENV{ZZ_WINDOWS_PREFIX}")
endif()
if(ZZ_WINDOWS_PREFIX)
    set(ENV{ZZ_WINDOWS_PREFIX} "${ZZ_WINDOWS_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZZ_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_zz_triplet} ${ZZ_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(ZZ_WINDOWS_PREFIX)
    # pkg-config reads the Windows libraries' .pc files only, never the system's.
    set(ENV{PKG_CONFIG_LIBDIR} "${ZZ_WINDOWS_PREFIX}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
    # Qt's tools (moc, rcc, uic) are the build machine's own.
    if(NOT QT_HOST_PATH)
        set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine")
    endif()
endif()
