# The machine's platform-free parts: memory and its devices, the memory map,
# program images and their formats, saved machine states, the screen's text,
# key and run scripts.
set(MACHINE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/emulated_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host_port.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_formats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_script.cpp
    ${CMAKE_CURRENT_LIST_DIR}/load_report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine_clock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine_state.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory_range.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_image.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_script.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screen_text.cpp)
