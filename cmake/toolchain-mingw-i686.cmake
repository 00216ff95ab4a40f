# Cross build of the Windows program and its tests: 32-bit Windows with MinGW-w64.
# The posix thread model is the one whose libstdc++ has std::thread and std::mutex.
# Everything links statically: Wine has no MinGW runtime DLLs, and a program missing
# one ends without a word.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KVR8_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KVR8_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVR8_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KVR8_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KVR8_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every processor that runs a supported 32-bit Windows has SSE2, which the module checksum
# uses. Windows may enter the program's threads with a stack aligned to 4 bytes only, so
# functions that keep SSE values on the stack realign it themselves.
set(CMAKE_C_FLAGS_INIT "-msse2 -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mstackrealign")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest (and test discovery) run the cross-built programs under Wine in the test prefix.
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR
                       ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine/run-exe ABSOLUTE)
