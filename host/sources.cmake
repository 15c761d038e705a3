# The reference host's platform-free layers, lowest first: each may include
# the ones before it and never one after it. They build into the host and, in
# the native tree, into their tests and benchmarks.
include(${CMAKE_CURRENT_LIST_DIR}/machine/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/debugger/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/app/sources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/checker/sources.cmake)
set(HOST_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/plugin_interface
    ${CMAKE_SOURCE_DIR}/control_panel ${CMAKE_SOURCE_DIR}/keyboard_device)
