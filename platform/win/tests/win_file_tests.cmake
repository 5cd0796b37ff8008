# Files, mappings and folder listings.
kuv_add_gtest(win_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_test.cpp
  LIBS kuv_win
  LABELS win_file
  TIMEOUT 60)
