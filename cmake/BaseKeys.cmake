# The two base keys are build configuration: builds exchange files only when
# they carry the same pair, so the defaults are fixed and documented.
set(BRINDLEWICK_DEFAULT_BASE_KEY_A "g=/jAejm7zW0|9Qu8|eC/)]0Cv:38{zdNH1-x'p!(%h2p3.oid]CV>~[pn),(9%*")
set(BRINDLEWICK_DEFAULT_BASE_KEY_B "ihL<jdztc1/)h&g!acX6,VtaW/=|%]/|<V?%N5Iz?h<5C?XP/EQIdbUEIiwG-]_N")
set(BRINDLEWICK_BASE_KEY_A "${BRINDLEWICK_DEFAULT_BASE_KEY_A}"
    CACHE STRING "Base key A: exactly 64 printable ASCII characters")
set(BRINDLEWICK_BASE_KEY_B "${BRINDLEWICK_DEFAULT_BASE_KEY_B}"
    CACHE STRING "Base key B: exactly 64 printable ASCII characters")
# Tests of the file format hold for the default pair only.
if(BRINDLEWICK_BASE_KEY_A STREQUAL BRINDLEWICK_DEFAULT_BASE_KEY_A
    AND BRINDLEWICK_BASE_KEY_B STREQUAL BRINDLEWICK_DEFAULT_BASE_KEY_B)
    set(BRINDLEWICK_DEFAULT_BASE_KEYS 1)
else()
    set(BRINDLEWICK_DEFAULT_BASE_KEYS 0)
endif()

function(brindlewick_check_base_key name)
    set(value "${${name}}")
    string(LENGTH "${value}" length)
    if(NOT length EQUAL 64)
        message(FATAL_ERROR "${name} must be exactly 64 printable ASCII characters; it has ${length} characters.")
    endif()
    # Printable ASCII is space (0x20) to tilde (0x7E).
    if(NOT value MATCHES "^[ -~]+$")
        message(FATAL_ERROR "${name} must be exactly 64 printable ASCII characters; it contains other characters.")
    endif()
endfunction()

brindlewick_check_base_key(BRINDLEWICK_BASE_KEY_A)
brindlewick_check_base_key(BRINDLEWICK_BASE_KEY_B)

# As C byte lists, so that no character of a key needs escaping.
function(brindlewick_key_bytes name out)
    string(HEX "${${name}}" hex)
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
    set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

brindlewick_key_bytes(BRINDLEWICK_BASE_KEY_A BRINDLEWICK_BASE_KEY_A_BYTES)
brindlewick_key_bytes(BRINDLEWICK_BASE_KEY_B BRINDLEWICK_BASE_KEY_B_BYTES)
