# Cross-builds Tessaron for 64-bit Windows with Debian's mingw-w64 (posix thread model, so
# std::thread works) and runs the built programs under Wine (scripts/wine-run.sh).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TESSARON_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSARON_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARON_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARON_MINGW_HOST}-windres)

# The mingw libraries built by scripts/windows-deps.sh, then the toolchain's own.
if(NOT DEFINED TESSARON_MINGW_PREFIX)
    set(TESSARON_MINGW_PREFIX "$ENV{HOME}/.cache/tessaron-mingw/${TESSARON_MINGW_HOST}")
endif()
set(CMAKE_FIND_ROOT_PATH "${TESSARON_MINGW_PREFIX}" "/usr/${TESSARON_MINGW_HOST}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${TESSARON_MINGW_PREFIX}/lib/pkgconfig:/usr/${TESSARON_MINGW_HOST}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Everything is linked statically, so the programs need only the DLLs Windows ships.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The Windows x64 ABI keeps the stack 16-byte aligned, and GCC does not realign it for
# spilled 32-byte vectors: every vector move is assembled unaligned (as fast on aligned data).
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")

# Debian's JUCE CMake package (it imports the native juceaide, which runs on the build machine).
if(NOT DEFINED JUCE_DIR)
    file(GLOB TESSARON_JUCE_DIRS "/usr/lib/*/cmake/JUCE-*")
    list(GET TESSARON_JUCE_DIRS 0 TESSARON_JUCE_DIR)
    set(JUCE_DIR "${TESSARON_JUCE_DIR}" CACHE PATH "Debian's JUCE CMake folder")
endif()
