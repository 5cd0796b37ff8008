# Windows, queues, sending, timers, the clock, the pump and registered messages.

# Two plug-ins that each register the same message name from their own library.
foreach(probe a b)
  kuv_add_library(win_test_regmsg_${probe} MODULE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/regmsg_probe.cpp
    LIBS kuv_win)
  target_compile_definitions(win_test_regmsg_${probe} PRIVATE WIN_TEST_PROBE_NAME=${probe})
endforeach()

kuv_add_gtest(win_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/post_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/send_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/timer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/registered_message_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/remote_window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pump_test.cpp
  LIBS kuv_win
  LABELS win_core
  TIMEOUT 60)
if(TARGET win_core_tests)
  add_dependencies(win_core_tests win_test_regmsg_a win_test_regmsg_b)
  target_compile_definitions(win_core_tests PRIVATE
    WIN_TEST_PROBE_A="$<TARGET_FILE:win_test_regmsg_a>"
    WIN_TEST_PROBE_B="$<TARGET_FILE:win_test_regmsg_b>")
endif()
