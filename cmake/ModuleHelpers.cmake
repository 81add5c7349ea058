# Shared helpers: warning flags for our own targets and one test binary per module.

# Warnings apply to our code only, never to outside headers.
function(client_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# client_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A module library whose public headers live in <folder>/include.
function(client_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  client_warnings(${name})
endfunction()

# client_tests(NAME SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest binary, each case registered with CTest for parallel runs.
function(client_tests name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  client_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

include(GoogleTest)

# client_bundle(<target> OUTPUT <file.ab> COMMENT <text> ASSETS kind:Name=path ...): packs the
# listed assets into one bundle at build time; <target> builds it and is part of ALL.
function(client_bundle target)
  cmake_parse_arguments(B "" "OUTPUT;COMMENT" "ASSETS" ${ARGN})
  set(args)
  set(files)
  foreach(spec IN LISTS B_ASSETS)
    list(APPEND args --asset ${spec})
    string(REGEX REPLACE "^[^=]*=" "" file ${spec})
    list(APPEND files ${file})
  endforeach()
  add_custom_command(
    OUTPUT ${B_OUTPUT}
    COMMAND bundlepack pack ${B_OUTPUT} ${args}
    DEPENDS bundlepack ${files}
    COMMENT "${B_COMMENT}")
  add_custom_target(${target} ALL DEPENDS ${B_OUTPUT})
endfunction()
