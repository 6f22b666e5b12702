# The module's windows: colour scheme, buttons, data tip and dialog base
# (shell/win), their resources and their tests. Only the win32 lane includes
# this file, after win.cmake.

fm_library(shell_win shell/win framework_win shell)

# The bitmaps and cursors of shell/win. A binary that uses shell_win links
# this object library directly, so that the resources land in it (a static
# library would drop an object nothing refers to).
add_library(shell_win_resources OBJECT ${CMAKE_SOURCE_DIR}/resources/shell_win.rc)
target_include_directories(shell_win_resources PRIVATE ${CMAKE_SOURCE_DIR}/resources)

file(GLOB shell_win_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/shell_win/*.cpp)
if(shell_win_test_sources)
  add_executable(test_shell_win ${shell_win_test_sources} ${CMAKE_SOURCE_DIR}/tests/shell_win/test_shell_win.rc)
  target_include_directories(test_shell_win PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/shell_win
                             ${CMAKE_SOURCE_DIR}/resources)
  target_compile_options(test_shell_win PRIVATE ${FM_CXX_OPTIONS})
  target_link_libraries(test_shell_win PRIVATE gtest_main shell_win shell_win_resources test_harness)
  add_test(NAME win32.test_shell_win COMMAND test_shell_win --gtest_brief=1)
  # It moves the display's one mouse cursor, takes the foreground and sends
  # real input, which would disturb (and be disturbed by) the window tests of
  # other programs on the same display: it runs alone.
  set_tests_properties(win32.test_shell_win PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300
                       RUN_SERIAL TRUE)
endif()
