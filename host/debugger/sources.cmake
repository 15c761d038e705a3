# The debugger's platform-free model: the stepping engine and the session that
# runs it, the disassembler, register text, the trace, the memory view and the
# history that steps back.
set(DEBUGGER_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/debug_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/disassembler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/history.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/register_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stepping_engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trace.cpp)
