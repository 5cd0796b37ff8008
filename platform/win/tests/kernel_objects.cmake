# Kernel objects and the module loader.
kuv_add_gtest(kuv_win_sync_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sync_test.cpp LIBS kuv_win)

# A plug-in for the loader tests: bin/libKuvWinTestModule.so.
kuv_add_library(KuvWinTestModule MODULE SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_module.cpp)
kuv_add_gtest(kuv_win_module_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_test.cpp
  LIBS kuv_win ${CMAKE_DL_LIBS})
add_dependencies(kuv_win_module_test KuvWinTestModule)
