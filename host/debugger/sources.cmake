# The debugger's platform-free core: compiled into the reference host, and in
# the native tree into its tests and its benchmark.
set(DEBUGGER_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/disassembler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_formats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/load_report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/register_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stepping_engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trace.cpp)
set(DEBUGGER_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/plugin_interface)
