# The debugger's platform-free model: the stepping engine and the session that
# runs it, the disassembler and the line assembler, register text, the trace,
# the memory view and the memory tools; symbols and source lines from the
# linker's files, addresses and conditions as a person types them; the history
# that steps back.
set(DEBUGGER_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/address_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/debug_info_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/debug_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/debug_session_runs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/debug_session_tools.cpp
    ${CMAKE_CURRENT_LIST_DIR}/disassembler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/expression.cpp
    ${CMAKE_CURRENT_LIST_DIR}/history.cpp
    ${CMAKE_CURRENT_LIST_DIR}/line_assembler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/listing_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine_changes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory_tools.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/register_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/source_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stack_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/step_recorder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stepping_engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stop_point.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stop_points.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stop_report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/symbol_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/symbols.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trace.cpp)
