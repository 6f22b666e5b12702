# The formula manager's windows (manager/win: the formula tree window over
# the tree control) and their window tests. Included in the win32 lane after
# shell_win.cmake.

fm_library(manager_win manager/win manager_core shell_win framework_win screening_win)
# The formula trees' OLE drop target.
target_link_libraries(manager_win PUBLIC ole32 uuid)
# Menu 133 of the formula trees.
target_sources(shell_win_resources PRIVATE ${CMAKE_SOURCE_DIR}/resources/formula_tree.rc)

file(GLOB manager_win_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/manager/win/*.cpp)
if(manager_win_test_sources)
  add_executable(test_manager_win ${manager_win_test_sources}
                 ${CMAKE_SOURCE_DIR}/tests/controls/ControlsTestSupport.cpp
                 ${CMAKE_SOURCE_DIR}/manager/win/FormulaFind.rc)
  target_include_directories(test_manager_win PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(test_manager_win PRIVATE ${FM_COMPILE_OPTIONS})
  target_link_libraries(test_manager_win PRIVATE gtest_main manager_win shell_win_resources test_harness)
  add_test(NAME win32.test_manager_win COMMAND test_manager_win --gtest_brief=1)
  # Selection and label editing take the display's focus.
  set_tests_properties(win32.test_manager_win PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300
                       RESOURCE_LOCK display)
endif()
