# The client end to end under load and over whole sessions, under Xvfb against
# Kamailio and sipp peers in a network namespace of the test (needs root,
# Kamailio, sipp, baresip's peer support and xdotool). Labelled long: each runs
# for a few minutes at most.
if(TARGET headless_phone AND TARGET kuv_test_desktop_client)
  add_library(client_e2e_sipp_peer STATIC ${CMAKE_CURRENT_LIST_DIR}/sipp_peer.cpp)
  target_compile_options(client_e2e_sipp_peer PRIVATE ${KUV_WARNINGS})
  target_include_directories(client_e2e_sipp_peer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(client_e2e_sipp_peer PUBLIC kuv_test_peer_process KuvCoop
    client_e2e_stage)
  target_compile_definitions(client_e2e_sipp_peer PRIVATE
    KUV_ECHO_SCENARIO="${CMAKE_SOURCE_DIR}/tools/local-default/echo.xml"
    KUV_MESSAGE_SCENARIO="${CMAKE_SOURCE_DIR}/testing/soap-service/sipp/uas_text_message.xml"
    KUV_BINDING_QUERY_SCENARIO="${CMAKE_SOURCE_DIR}/sip-adaptor/testing/peers/scenarios/query_binding.xml")

  foreach(name commands secrets long_session)
    kuv_client_test(client_${name}_e2e_test
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_e2e_test.cpp
      LIBS kuv_test_desktop_client headless_phone kuv_private_network client_e2e_sipp_peer
      LABELS client xvfb peers long
      TIMEOUT 300)
    if(TARGET client_${name}_e2e_test)
      add_dependencies(client_${name}_e2e_test KuvClient KuvCoop KuvSipRoviv client_coop_caller)
      target_compile_definitions(client_${name}_e2e_test PRIVATE
        KUV_SCREENSHOT_DIR="${KUV_SCREENSHOT_DIR}"
        KUV_SECRET_SCAN="${CMAKE_SOURCE_DIR}/scripts/lib/secret_scan.py"
        KUV_FIGURES_DIR="${CMAKE_BINARY_DIR}/figures")
    endif()
  endforeach()
  if(TARGET client_commands_e2e_test AND TARGET win_ipc_peer)
    add_dependencies(client_commands_e2e_test win_ipc_peer)
  endif()
endif()
