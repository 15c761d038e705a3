# Settings of the Windows cross build.

# Everything a plug-in or program needs from the compiler's runtime is linked
# in, so that the binaries import only Windows system DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 UNICODE _UNICODE)

# GoogleTest, built from the Debian sources for this target.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

enable_language(RC)

# What Windows shows for each binary under Properties > Details.
set(FILE_DESCRIPTION_zorvel "6502 processor plug-in")
set(FILE_DESCRIPTION_quimbal "Processor control panel plug-in")
set(FILE_DESCRIPTION_pellimor "Keyboard and random-number device plug-in")
set(FILE_DESCRIPTION_host "Reference host for the 6502 machine plug-ins")

file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE RELEASE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)

# The one version resource, filled in for each binary by add_version_resource.
set(VERSION_RESOURCE_TEMPLATE [=[
#include <winver.h>

VS_VERSION_INFO VERSIONINFO
FILEVERSION @CMAKE_PROJECT_VERSION_MAJOR@,@CMAKE_PROJECT_VERSION_MINOR@,@CMAKE_PROJECT_VERSION_PATCH@,0
PRODUCTVERSION @CMAKE_PROJECT_VERSION_MAJOR@,@CMAKE_PROJECT_VERSION_MINOR@,@CMAKE_PROJECT_VERSION_PATCH@,0
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEFLAGS 0
FILEOS VOS_NT_WINDOWS32
FILETYPE @file_type@
FILESUBTYPE VFT2_UNKNOWN
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904B0"
        BEGIN
            VALUE "FileDescription", "@description@"
            VALUE "FileVersion", "@CMAKE_PROJECT_VERSION@"
            VALUE "InternalName", "@target@"
            VALUE "LegalCopyright", "@RELEASE_COPYRIGHT@"
            VALUE "OriginalFilename", "@file_name@"
            VALUE "ProductName", "@CMAKE_PROJECT_NAME@"
            VALUE "ProductVersion", "@CMAKE_PROJECT_VERSION@"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x0409, 1200
    END
END
]=])

# add_version_resource(<target> <file type>): VFT_DLL or VFT_APP; the
# description is FILE_DESCRIPTION_<target>.
function(add_version_resource target file_type)
    if(NOT DEFINED FILE_DESCRIPTION_${target})
        message(FATAL_ERROR "${target}: no FILE_DESCRIPTION_${target} for its version resource")
    endif()
    set(description ${FILE_DESCRIPTION_${target}})
    get_target_property(output_name ${target} OUTPUT_NAME)
    if(NOT output_name)
        set(output_name ${target})
    endif()
    if(file_type STREQUAL VFT_DLL)
        set(file_name ${output_name}${CMAKE_SHARED_LIBRARY_SUFFIX})
    else()
        set(file_name ${output_name}${CMAKE_EXECUTABLE_SUFFIX})
    endif()
    set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    file(CONFIGURE OUTPUT ${resource} CONTENT "${VERSION_RESOURCE_TEMPLATE}" @ONLY)
    target_sources(${target} PRIVATE ${resource})
endfunction()

# A program of the release (host.exe), with its version resource.
function(add_program_version_resource target)
    add_version_resource(${target} VFT_APP)
endfunction()

# A plug-in DLL: exactly the three entry points, at ordinals 1, 2, 3, and a
# version resource.
function(add_plugin_library name)
    add_library(${name} SHARED ${ARGN} ${PLUGIN_EXPORTS_DEF})
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    target_link_libraries(${name} PRIVATE plugin_interface)
    add_version_resource(${name} VFT_DLL)
endfunction()

# The release's folder, and its zip's name, for scripts/package.sh, which
# reads them from the tree with the strip tool to use.
set(RELEASE_FOLDER ${CMAKE_PROJECT_NAME}-${CMAKE_PROJECT_VERSION}-win32)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/release.env
    CONTENT "RELEASE_FOLDER=${RELEASE_FOLDER}\nRELEASE_STRIP=${CMAKE_STRIP}\n")

# A GoogleTest binary that runs under Wine, one process for all its cases.
# A crash ends it at once rather than in Wine's debugger.
function(add_win32_test name)
    add_executable(${name} ${ARGN} ${CMAKE_SOURCE_DIR}/tests/win32/support/end_on_crash.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS win32 TIMEOUT 600)
endfunction()
