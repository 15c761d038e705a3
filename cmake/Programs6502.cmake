# 6502 programs of ours, assembled with ca65 and linked with ld65 into raw
# binary images under <build>/programs.

find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)
set(PROGRAMS_6502_DIR ${CMAKE_BINARY_DIR}/programs CACHE INTERNAL "")

# The machine's addresses and codes, as the C++ headers define them: the
# programs include machine.inc, and the linker configurations get the symbols
# named in LINK_SYMBOLS. Made when the build is configured, and again whenever
# one of the headers changes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(MACHINE_HEADERS
    ${CMAKE_SOURCE_DIR}/plugin_interface/plugin_interface.h
    ${CMAKE_SOURCE_DIR}/keyboard_device/keyboard_device.h
    ${CMAKE_SOURCE_DIR}/keyboard_device/key_table.h
    ${CMAKE_SOURCE_DIR}/host/machine/machine_map.h)
set(MACHINE_GENERATOR ${CMAKE_SOURCE_DIR}/programs/make_machine_include.py)
set(MACHINE_INCLUDE ${PROGRAMS_6502_DIR}/machine.inc)
file(MAKE_DIRECTORY ${PROGRAMS_6502_DIR})
execute_process(
    COMMAND ${Python3_EXECUTABLE} ${MACHINE_GENERATOR} ${MACHINE_INCLUDE} ${PROGRAMS_6502_DIR}/machine_symbols.cmake
            ${MACHINE_HEADERS}
    RESULT_VARIABLE machine_include_result)
if(NOT machine_include_result EQUAL 0)
    message(FATAL_ERROR "making ${MACHINE_INCLUDE} failed")
endif()
include(${PROGRAMS_6502_DIR}/machine_symbols.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MACHINE_HEADERS} ${MACHINE_GENERATOR})

# add_6502_program(<name> SOURCE <file.s> CONFIG <file.cfg> [LINK_SYMBOLS <name>...] [DEBUG_INFO])
# Builds <build>/programs/<name>.bin and a target program_<name>; with
# DEBUG_INFO, also the debugger's symbols beside it, <name>.dbg and <name>.lbl.
function(add_6502_program name)
    cmake_parse_arguments(ARG "DEBUG_INFO" "SOURCE;CONFIG" "LINK_SYMBOLS" ${ARGN})
    get_filename_component(source ${ARG_SOURCE} ABSOLUTE)
    get_filename_component(config ${ARG_CONFIG} ABSOLUTE)
    file(GLOB_RECURSE includes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/programs/*.inc)
    set(object ${PROGRAMS_6502_DIR}/${name}.o)
    set(image ${PROGRAMS_6502_DIR}/${name}.bin)
    set(link_symbols)
    foreach(symbol ${ARG_LINK_SYMBOLS})
        if(NOT DEFINED MACHINE_${symbol})
            message(FATAL_ERROR "${name}: no header defines the link symbol ${symbol}")
        endif()
        list(APPEND link_symbols -D ${symbol}=${MACHINE_${symbol}})
    endforeach()
    set(debug_assembly)
    set(debug_link)
    set(debug_files)
    if(ARG_DEBUG_INFO)
        set(debug_files ${PROGRAMS_6502_DIR}/${name}.dbg ${PROGRAMS_6502_DIR}/${name}.lbl)
        set(debug_assembly -g)
        set(debug_link --dbgfile ${PROGRAMS_6502_DIR}/${name}.dbg -Ln ${PROGRAMS_6502_DIR}/${name}.lbl)
    endif()
    add_custom_command(
        OUTPUT ${image} ${debug_files}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROGRAMS_6502_DIR}
        COMMAND ${CA65} --cpu 6502 ${debug_assembly} -I ${CMAKE_SOURCE_DIR}/programs -I ${PROGRAMS_6502_DIR} -o ${object}
                ${source}
        COMMAND ${LD65} -C ${config} ${link_symbols} -o ${image} ${debug_link} ${object}
        DEPENDS ${source} ${config} ${includes} ${MACHINE_INCLUDE}
        COMMENT "Assembling 6502 program ${name}"
        VERBATIM)
    add_custom_target(program_${name} ALL DEPENDS ${image})
endfunction()
