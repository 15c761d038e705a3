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

# A plug-in DLL: exactly the three entry points, at ordinals 1, 2, 3.
function(add_plugin_library name)
    add_library(${name} SHARED ${ARGN} ${PLUGIN_EXPORTS_DEF})
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    target_link_libraries(${name} PRIVATE plugin_interface)
endfunction()

# A GoogleTest binary that runs under Wine, one process for all its cases.
function(add_win32_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS win32 TIMEOUT 600)
endfunction()
