# The registry store of the current user.
kuv_add_gtest(win_registry_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
  LIBS kuv_win
  LABELS win_registry
  TIMEOUT 60)
