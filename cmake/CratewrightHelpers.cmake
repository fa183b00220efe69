# Helpers shared by every room's CMakeLists.txt.

# cw_add_test_binary(NAME SOURCES ... LIBS ...)
# One GoogleTest binary per room; each test is registered with ctest.
function(cw_add_test_binary name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    CW_TOOLS_OUTPUT_DIR="${CW_TOOLS_OUTPUT_DIR}"
    CW_BIN_OUTPUT_DIR="${CW_BIN_OUTPUT_DIR}"
    CW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CW_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# cw_add_tool(NAME SOURCES ... LIBS ...)
# One of our packaging tools; all of them go to the tools folder.
function(cw_add_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CW_TOOLS_OUTPUT_DIR})
  install(TARGETS ${name} RUNTIME DESTINATION libexec/cratewright)
endfunction()
