# Helpers shared by every room's CMakeLists.txt.

# cw_test_code(TARGET [PCH])
# Test code is compiled for a short build rather than a fast run: without optimisation, and (PCH)
# with the headers nearly every test file includes (GoogleTest, JSON, the standard library, and
# Qt's widget headers for widget tests) precompiled once per target.
option(CW_TEST_PCH "Precompile the common headers of test binaries" ON)
function(cw_test_code target)
  cmake_parse_arguments(ARG "PCH" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -O0)
  if(NOT CW_TEST_PCH OR NOT ARG_PCH)
    return()
  endif()
  # Lets ccache hash a precompiled header's users (see the launcher in CMakeLists.txt).
  target_compile_options(${target} PRIVATE -fpch-preprocess)
  set(headers <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <filesystem> <functional> <map>
    <memory> <optional> <string> <vector>)
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc AND TARGET Qt6::Widgets)
    list(APPEND headers <QtCore/QObject> <QtCore/QString> <QtWidgets/QApplication>
      <QtWidgets/QWidget>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# cw_add_test_binary(NAME [OWN_MAIN] SOURCES ... LIBS ... [ENVIRONMENT VAR=VALUE ...])
# One GoogleTest binary per room; each test is registered with ctest. OWN_MAIN leaves main() to the
# binary's sources (widget tests create their QApplication there); ENVIRONMENT is set for every test.
function(cw_add_test_binary name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  cw_test_code(${name} PCH)
  set(main_lib GTest::gtest_main)
  if(ARG_OWN_MAIN)
    set(main_lib "")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest ${main_lib} GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    CW_TOOLS_OUTPUT_DIR="${CW_TOOLS_OUTPUT_DIR}"
    CW_BIN_OUTPUT_DIR="${CW_BIN_OUTPUT_DIR}"
    CW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CW_FIXTURES_DIR="${CW_FIXTURES_DIR}"
    CW_REQUIRE_FIXTURES=$<BOOL:${CW_REQUIRE_FIXTURES}>)
  if(ARG_ENVIRONMENT)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# cw_add_tool(NAME SOURCES ... LIBS ...)
# One of our packaging tools; all of them go to the tools folder. The global property
# CW_TOOL_TARGETS lists them (the application bundle carries them too).
function(cw_add_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CW_TOOLS_OUTPUT_DIR})
  install(TARGETS ${name} RUNTIME DESTINATION libexec/cratewright)
  set_property(GLOBAL APPEND PROPERTY CW_TOOL_TARGETS ${name})
endfunction()

# cw_embed_info_plist(TARGET PLIST)
# Compiles the information property list PLIST into TARGET, where ov::Bundle::main() reads it.
# Editing PLIST reconfigures the build.
function(cw_embed_info_plist target plist)
  get_filename_component(plist_path ${plist} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${plist_path})
  file(READ ${plist_path} bytes HEX)
  string(LENGTH "${bytes}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "cw_embed_info_plist: ${plist_path} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_info_plist.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Generated from ${plist_path}; do not edit.
#include \"foundation/bundle.h\"

namespace {
const char kInfoPlist[] = {${bytes}};
[[maybe_unused]] const bool kRegistered = ov::Bundle::registerEmbeddedInfoPlist(
    std::string_view(kInfoPlist, sizeof kInfoPlist), \"${plist_path}\");
} // namespace
" @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()
