# UDP transport over KCP: sources joined to the transport library, and its own tests.
target_sources(transport PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/udp_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/udp_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/udp_server.cpp)
target_include_directories(transport PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(transport PUBLIC transport_kcp)

# Test peers shared by the tests and the round-trip benchmark: a lossy relay and raw sockets.
add_library(transport_udp_testkit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tests/relay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/udp_testkit.cpp)
target_include_directories(transport_udp_testkit PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tests)
target_link_libraries(transport_udp_testkit PUBLIC transport)
client_warnings(transport_udp_testkit)

client_tests(transport_udp_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/udp_link_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/udp_wire_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/udp_api_test.cpp
  DEPS transport_udp_testkit transport
  TIMEOUT 180)
