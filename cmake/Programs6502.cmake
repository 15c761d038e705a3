# 6502 programs of ours, assembled with ca65 and linked with ld65 into raw
# binary images under <build>/programs.

find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)
set(PROGRAMS_6502_DIR ${CMAKE_BINARY_DIR}/programs CACHE INTERNAL "")

# add_6502_program(<name> SOURCE <file.s> CONFIG <file.cfg>)
# Builds <build>/programs/<name>.bin and a target program_<name>.
function(add_6502_program name)
    cmake_parse_arguments(ARG "" "SOURCE;CONFIG" "" ${ARGN})
    get_filename_component(source ${ARG_SOURCE} ABSOLUTE)
    get_filename_component(config ${ARG_CONFIG} ABSOLUTE)
    file(GLOB_RECURSE includes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/programs/*.inc)
    set(object ${PROGRAMS_6502_DIR}/${name}.o)
    set(image ${PROGRAMS_6502_DIR}/${name}.bin)
    add_custom_command(
        OUTPUT ${image}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROGRAMS_6502_DIR}
        COMMAND ${CA65} --cpu 6502 -I ${CMAKE_SOURCE_DIR}/programs -o ${object} ${source}
        COMMAND ${LD65} -C ${config} -o ${image} ${object}
        DEPENDS ${source} ${config} ${includes}
        COMMENT "Assembling 6502 program ${name}"
        VERBATIM)
    add_custom_target(program_${name} ALL DEPENDS ${image})
endfunction()
