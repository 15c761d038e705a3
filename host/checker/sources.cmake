# The plug-in checker without Windows: reading a library's file, the table of
# checks, the rules judged on what a child process reported, the role a
# plug-in plays, and the report.
set(CHECKER_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/check_report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/child_protocol.cpp
    ${CMAKE_CURRENT_LIST_DIR}/drive_plan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_checks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keyboard_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_names.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panel_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pe_image.cpp
    ${CMAKE_CURRENT_LIST_DIR}/role_inference.cpp
    ${CMAKE_CURRENT_LIST_DIR}/subscription_checks.cpp)
