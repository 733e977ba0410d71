# The 32-bit Windows program, as its users have it.
set(BRINDLEWICK_MINGW_TRIPLE i686-w64-mingw32)
set(BRINDLEWICK_MINGW_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
