# Tests of the pieces that cross processes: URL splitter, session events,
# windows of other processes and starting programs.
if(KUV_TESTS AND NOT KUV_FUZZ)
  add_executable(win_ipc_peer ${CMAKE_CURRENT_LIST_DIR}/win_ipc_peer.cpp)
  target_compile_options(win_ipc_peer PRIVATE ${KUV_WARNINGS})
  target_link_libraries(win_ipc_peer PRIVATE kuv_win)
endif()

kuv_add_gtest(win_ipc_url_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win_ipc_url_test.cpp LIBS kuv_win)
foreach(test win_ipc_session_event_test win_ipc_remote_window_test win_ipc_shell_test)
  # The remote windows' listener serves connections on threads of its own: its
  # tests run under ThreadSanitizer too.
  set(labels)
  if(test STREQUAL "win_ipc_remote_window_test")
    set(labels LABELS tsan)
  endif()
  kuv_add_gtest(${test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp
    LIBS kuv_win kuv_test_subprocess ${labels} TIMEOUT 60)
  if(TARGET ${test})
    add_dependencies(${test} win_ipc_peer)
  endif()
endforeach()
