# The control library's windows in shell/win (tab control, edit, menu,
# progress bar, file dialog, wizard sheet and pages, list control): the
# window-free cores they are built on, their resources and their window
# tests. Included after shell_win.cmake, in the win32 lane only.

target_link_libraries(shell_win PUBLIC shell_ctlcore)
target_sources(shell_win_resources PRIVATE ${CMAKE_SOURCE_DIR}/resources/controls.rc)
# Bitmap 133 of the report lists.
target_sources(shell_win_resources PRIVATE ${CMAKE_SOURCE_DIR}/resources/report_list.rc)

file(GLOB controls_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/controls/*.cpp)
if(controls_test_sources)
  add_executable(test_controls ${controls_test_sources} ${CMAKE_SOURCE_DIR}/tests/controls/test_controls.rc)
  target_include_directories(test_controls PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/controls
                             ${CMAKE_SOURCE_DIR}/resources)
  target_compile_options(test_controls PRIVATE ${FM_CXX_OPTIONS})
  target_link_libraries(test_controls PRIVATE gtest_main shell_win shell_win_resources test_harness)
  add_test(NAME win32.test_controls COMMAND test_controls --gtest_brief=1)
  set_tests_properties(win32.test_controls PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300)
endif()
