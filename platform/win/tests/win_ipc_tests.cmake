# Tests of the pieces that cross processes: URL splitter, runtime directory,
# session events, remote window delivery and process start.
kuv_add_gtest(win_ipc_url_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win_ipc_url_test.cpp LIBS kuv_win)
