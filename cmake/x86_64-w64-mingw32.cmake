# The 64-bit Windows program.
set(BRINDLEWICK_MINGW_TRIPLE x86_64-w64-mingw32)
set(BRINDLEWICK_MINGW_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
