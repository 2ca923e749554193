# The portable core's suites, built without the libraries of the full build
# (the Windows cross build runs them under Wine). One CTest test per program:
# listing the tests of each program at build time would start Wine every time.
if(NOT TARGET GTest::gtest)
  find_package(GTest REQUIRED)
endif()

function(kelbo_core_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  kelbo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 300)
endfunction()

kelbo_core_test(common_test SOURCES common/text_test.cpp common/ini_test.cpp
  common/ini_writer_test.cpp common/files_test.cpp common/program_about_test.cpp
  LIBS kelbo_common)
kelbo_core_test(services_test
  SOURCES services/value_cipher_test.cpp services/signing_test.cpp services/tcommon_test.cpp
  LIBS kelbo_services)
kelbo_core_test(cashback_test
  SOURCES cashback/item_id_test.cpp cashback/cashback_math_test.cpp
          cashback/convert_request_test.cpp cashback/hint_state_test.cpp
          cashback/soft_extended_test.cpp
  LIBS kelbo_cashback)
kelbo_core_test(kelbo_tool_test SOURCES tools/kelbo_tool_test.cpp LIBS kelbo_tool_lib)
kelbo_core_test(updater_logic_test SOURCES updater/updater_logic_test.cpp
  LIBS kelbo_updater_logic)
if(WIN32)
  # The helper sits beside the test, which finds it through its own folder.
  add_executable(platform_win_helper common/platform_win_helper.cpp)
  target_link_libraries(platform_win_helper PRIVATE kelbo_platform)
  target_include_directories(platform_win_helper PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(platform_win_helper PRIVATE -municode)
  kelbo_warnings(platform_win_helper)
  kelbo_core_test(platform_win_test SOURCES common/platform_win_test.cpp LIBS kelbo_platform)
  add_dependencies(platform_win_test platform_win_helper)
endif()
