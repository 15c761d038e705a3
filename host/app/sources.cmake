# The application without its windows: the command line and its option table,
# the run plan it makes, the texts of the menus and of a plug-in's fault.
set(APP_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fault_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/menu_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/option_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_addresses.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_outcome.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_plan.cpp)
