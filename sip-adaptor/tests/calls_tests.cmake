# Tests of calls and text messages: table tests over the recording fake of testing/fake-calls.
kuv_add_gtest(calls_table_tests
  SOURCES calls_end_table_test.cpp calls_handlers_test.cpp calls_codec_test.cpp
          calls_transfer_test.cpp calls_im_test.cpp
  LIBS KuvSipRovivCore calls_fake_stack
  TIMEOUT 60)
