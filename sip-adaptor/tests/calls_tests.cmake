# Tests of calls and text messages: table tests over the recording fake of testing/fake-calls.
kuv_add_gtest(calls_table_tests
  SOURCES calls_end_table_test.cpp calls_handlers_test.cpp calls_codec_test.cpp
          calls_transfer_test.cpp calls_im_test.cpp
  LIBS KuvSipRovivCore calls_fake_stack kuv_test_subprocess
  TIMEOUT 60)

# Through the plug-in factory, the real stack and engine against sipp scenarios (tests/sipp and
# the stack's own scenarios), in a private network namespace. The plug-in is loaded, not linked.
kuv_add_gtest(calls_sipp_tests
  SOURCES calls_sipp_test.cpp
  LIBS KuvSipBase kuv_win kuv_test_peer_process adaptor_private_network_main
  LABELS peers plugin
  TIMEOUT 120)
if(TARGET calls_sipp_tests)
  add_dependencies(calls_sipp_tests KuvSipRoviv)
  target_compile_definitions(calls_sipp_tests PRIVATE
    CALLS_PROGRAM_DIR="${KUV_PROGRAM_DIR}"
    CALLS_SCENARIOS="${CMAKE_CURRENT_SOURCE_DIR}/sipp"
    STACK_SCENARIOS="${CMAKE_SOURCE_DIR}/platform/siplib/tests/scenarios")
endif()

# Floods and hostile offers from a peer of the test's own, through the plug-in factory, the
# real stack and engine, in a private network namespace.
kuv_add_gtest(hostile_peer_tests
  SOURCES hostile_peer_test.cpp
  LIBS KuvSipBase kuv_win kuv_test_peer_process adaptor_raw_sip_peer adaptor_private_network_main
  LABELS peers plugin
  TIMEOUT 120)
if(TARGET hostile_peer_tests)
  add_dependencies(hostile_peer_tests KuvSipRoviv)
  target_compile_definitions(hostile_peer_tests PRIVATE HOSTILE_PROGRAM_DIR="${KUV_PROGRAM_DIR}")
endif()

# Figures of a burst of text messages (not a test): sip_flood_figures [rounds], as root.
if(TARGET hostile_peer_tests)
  add_executable(sip_flood_figures flood_figures.cpp)
  target_link_libraries(sip_flood_figures PRIVATE KuvSipBase kuv_win kuv_test_peer_process
    adaptor_raw_sip_peer adaptor_private_network)
  target_include_directories(sip_flood_figures PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(sip_flood_figures PRIVATE ${KUV_WARNINGS})
  add_dependencies(sip_flood_figures KuvSipRoviv)
  target_compile_definitions(sip_flood_figures PRIVATE FIGURES_PROGRAM_DIR="${KUV_PROGRAM_DIR}")
endif()

# The plug-in against a provider's Kamailio, hostile requests and answers, and idle TCP
# connections, in a private network namespace.
kuv_add_gtest(calls_servers_tests
  SOURCES calls_servers_test.cpp sip_wire.cpp
  LIBS KuvSipBase kuv_win kuv_test_peer_process adaptor_private_network_main
  LABELS peers plugin
  TIMEOUT 180)
if(TARGET calls_servers_tests)
  add_dependencies(calls_servers_tests KuvSipRoviv)
  target_compile_definitions(calls_servers_tests PRIVATE
    CALLS_PROGRAM_DIR="${KUV_PROGRAM_DIR}"
    CALLS_SCENARIOS="${CMAKE_CURRENT_SOURCE_DIR}/sipp"
    STACK_SCENARIOS="${CMAKE_SOURCE_DIR}/platform/siplib/tests/scenarios"
    KAMAILIO_CARRIER_CONFIG="${CMAKE_CURRENT_SOURCE_DIR}/../testing/peers/carrier.cfg")
endif()
