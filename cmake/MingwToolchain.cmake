# Shared by the two Windows toolchains: a cross-build with mingw-w64 from
# Debian, the posix thread model (std::thread), the runtime linked in so that
# the programs run from any folder, and Wine to run what the build made.
# Set BRINDLEWICK_MINGW_TRIPLE before including this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${BRINDLEWICK_MINGW_PROCESSOR})

find_program(BRINDLEWICK_MINGW_CXX NAMES ${BRINDLEWICK_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(BRINDLEWICK_MINGW_CC NAMES ${BRINDLEWICK_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(BRINDLEWICK_MINGW_WINDRES NAMES ${BRINDLEWICK_MINGW_TRIPLE}-windres REQUIRED)
set(CMAKE_CXX_COMPILER ${BRINDLEWICK_MINGW_CXX})
set(CMAKE_C_COMPILER ${BRINDLEWICK_MINGW_CC})
set(CMAKE_RC_COMPILER ${BRINDLEWICK_MINGW_WINDRES})

set(CMAKE_FIND_ROOT_PATH /usr/${BRINDLEWICK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libgcc, libstdc++ or winpthread DLLs beside the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# What the build runs (tests, their discovery) runs under Wine in a prefix
# of the build's own: see cmake/wine-run.sh, set up in the top CMakeLists.
