# The Windows programs' resources, compiled by windres into every program
# that calls brindlewick_add_resources(): the dialog templates and strings
# of res/, the icon in the sizes Windows asks for, the version record of
# VersionInfo.cmake and the manifest. Included by res/CMakeLists.txt.

# The templates and strings as a resource script, written by a program
# built from them and run where the programs run (under Wine when
# cross-built): the C++ templates are the one source.
add_executable(brindlewick_make_rc win32/MakeResourceScript.cpp)
target_link_libraries(brindlewick_make_rc PRIVATE brindlewick_res)
set(templates_rc ${CMAKE_CURRENT_BINARY_DIR}/Templates.rc)
add_custom_command(OUTPUT ${templates_rc}
    COMMAND brindlewick_make_rc ${templates_rc}
    DEPENDS brindlewick_make_rc
    COMMENT "Writing the dialog templates and strings as a resource script"
    VERBATIM)

# The icon: the 16 and 32 pixel pictures of 16 colours, as drawn, and the
# other sizes Windows shows at 100 % to 200 % and in Explorer rendered from
# the drawing (256 stored as PNG, as Windows keeps it).
find_program(BRINDLEWICK_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(BRINDLEWICK_ICOTOOL icotool REQUIRED)
set(icon_folder ${CMAKE_CURRENT_SOURCE_DIR}/icons)
set(icon_pictures)
foreach(size 16 20 24 32 40 48 64 256)
    if(size EQUAL 16 OR size EQUAL 32)
        list(APPEND icon_pictures ${icon_folder}/brindlewick-${size}.png)
        continue()
    endif()
    set(picture ${CMAKE_CURRENT_BINARY_DIR}/icon-${size}.png)
    add_custom_command(OUTPUT ${picture}
        COMMAND ${BRINDLEWICK_RSVG_CONVERT} --width=${size} --height=${size} --output=${picture}
            ${icon_folder}/brindlewick.svg
        DEPENDS ${icon_folder}/brindlewick.svg
        VERBATIM)
    list(APPEND icon_pictures ${picture})
endforeach()
list(POP_BACK icon_pictures icon_256)
set(icon_file ${CMAKE_CURRENT_BINARY_DIR}/brindlewick.ico)
add_custom_command(OUTPUT ${icon_file}
    COMMAND ${BRINDLEWICK_ICOTOOL} --create --output=${icon_file} ${icon_pictures} --raw=${icon_256}
    DEPENDS ${icon_pictures} ${icon_256}
    COMMENT "Making the icon file"
    VERBATIM)

# The version record's language and file type, as the version resource
# numbers them.
if(BRINDLEWICK_LANGUAGE STREQUAL "en-US")
    set(BRINDLEWICK_LANGUAGE_HEX 0409)
else()
    message(FATAL_ERROR "res/VersionInfo.cmake: no Windows language number for ${BRINDLEWICK_LANGUAGE}")
endif()
if(BRINDLEWICK_FILE_TYPE STREQUAL "application")
    set(BRINDLEWICK_FILE_TYPE_ID VFT_APP)
else()
    message(FATAL_ERROR "res/VersionInfo.cmake: no Windows file type for ${BRINDLEWICK_FILE_TYPE}")
endif()
configure_file(win32/Program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/Program.rc @ONLY)
configure_file(win32/brindlewick.manifest.in ${CMAKE_CURRENT_BINARY_DIR}/brindlewick.manifest @ONLY)

add_custom_target(brindlewick_resource_files
    DEPENDS ${templates_rc} ${icon_file} ${CMAKE_CURRENT_BINARY_DIR}/brindlewick.manifest)
set_property(GLOBAL PROPERTY BRINDLEWICK_RESOURCE_FILES
    ${templates_rc} ${icon_file} ${CMAKE_CURRENT_BINARY_DIR}/brindlewick.manifest
    ${CMAKE_CURRENT_BINARY_DIR}/Program.rc)

# brindlewick_add_resources(TARGET [DESCRIPTION text])
# Compiles the resources into the Windows program TARGET, with its own file
# name in the version record and the record's file description unless
# DESCRIPTION gives another. Once per program; a second call does nothing.
function(brindlewick_add_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
    get_target_property(done ${target} BRINDLEWICK_RESOURCES)
    if(done)
        return()
    endif()
    if(NOT DEFINED arg_DESCRIPTION)
        set(arg_DESCRIPTION "${BRINDLEWICK_FILE_DESCRIPTION}")
    endif()
    # Kept for the test that reads the record back.
    set_target_properties(${target} PROPERTIES BRINDLEWICK_RESOURCES ON
        BRINDLEWICK_FILE_DESCRIPTION "${arg_DESCRIPTION}")
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    set(script ${PROJECT_BINARY_DIR}/res/programs/${target}.rc)
    file(CONFIGURE OUTPUT ${script} CONTENT [[
// Made by the build: the resources of @name@@CMAKE_EXECUTABLE_SUFFIX@.
#define BRINDLEWICK_ORIGINAL_FILENAME "@name@@CMAKE_EXECUTABLE_SUFFIX@"
#define BRINDLEWICK_FILE_DESCRIPTION "@arg_DESCRIPTION@"
#include "res/Program.rc"
]] @ONLY)
    get_property(parts GLOBAL PROPERTY BRINDLEWICK_RESOURCE_FILES)
    set_source_files_properties(${script} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${parts}")
    target_sources(${target} PRIVATE ${script})
    add_dependencies(${target} brindlewick_resource_files)
endfunction()
