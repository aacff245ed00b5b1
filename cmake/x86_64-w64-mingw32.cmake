# 64-bit Windows, cross-built with mingw-w64 (the POSIX thread model, which
# std::thread and Qt need). Programs are linked statically, so that they run
# with only the system's DLLs; the tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# The libraries built from Debian's sources (scripts/win-deps) come first;
# header-only libraries (CLI11, nlohmann/json) are taken from the host.
set(VLP_WIN_DEPS "$ENV{VLP_WIN_DEPS}" CACHE PATH "Prefix of the Windows libraries built by scripts/win-deps")
set(CMAKE_FIND_ROOT_PATH ${VLP_WIN_DEPS} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
