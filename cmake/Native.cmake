# Settings of the native build: platform-free code, unit tests, fuzzing and
# benchmarks. Tests are built with AddressSanitizer and UBSan.

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

option(NATIVE_SANITIZERS "Build native tests with ASan and UBSan" ON)

function(enable_sanitizers target)
    if(NATIVE_SANITIZERS)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# A GoogleTest binary of the native build.
function(add_native_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    enable_sanitizers(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS native TIMEOUT 600)
endfunction()
