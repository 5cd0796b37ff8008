# Data protection: the key file without a bus, and the Secret Service of a
# private D-Bus session with a keyring daemon.
if(KUV_TESTS AND NOT KUV_FUZZ)
  add_executable(win_dpapi_probe ${CMAKE_CURRENT_LIST_DIR}/dpapi_probe.cpp)
  target_compile_options(win_dpapi_probe PRIVATE ${KUV_WARNINGS})
  target_link_libraries(win_dpapi_probe PRIVATE kuv_win)
endif()

kuv_add_gtest(win_dpapi_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dpapi_test.cpp ${CMAKE_CURRENT_LIST_DIR}/keyring_session.cpp
  LIBS kuv_win kuv_test_peer_process
  LABELS win_dpapi
  TIMEOUT 90)
if(TARGET win_dpapi_tests)
  add_dependencies(win_dpapi_tests win_dpapi_probe)
endif()
