# The grid window (framework/grid) and the formula editor's panes and
# dialogs in manager/win (compile errors, parameters and usage, periods),
# their resources and their window tests. Included in the win32 lane after
# shell_win.cmake and manager_win.cmake.

fm_library(framework_grid framework/grid grid_core shell_win framework_win)
target_link_libraries(manager_win PUBLIC framework_grid)
target_sources(shell_win_resources PRIVATE ${CMAKE_SOURCE_DIR}/resources/editor_panes.rc)

file(GLOB grid_win_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/grid/win/*.cpp)
if(grid_win_test_sources)
  add_executable(test_grid_win ${grid_win_test_sources} ${CMAKE_SOURCE_DIR}/tests/controls/ControlsTestSupport.cpp)
  target_include_directories(test_grid_win PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(test_grid_win PRIVATE ${FM_COMPILE_OPTIONS})
  target_link_libraries(test_grid_win PRIVATE gtest_main manager_win module_core builtins sample_host shell_win_resources
                        test_harness)
  add_test(NAME win32.test_grid_win COMMAND test_grid_win --gtest_brief=1)
  # Editing and focus take the display's keyboard focus.
  set_tests_properties(win32.test_grid_win PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300
                       RESOURCE_LOCK display)
endif()
