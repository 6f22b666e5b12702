# The window framework layer, the dialog test harness and their tests. Only
# the win32 lane includes this file (after framework_core, fm_library and
# FM_COMPILE_OPTIONS exist).
enable_language(RC)

# The project's compile options are for C++ only: windres must not see them.
set(FM_CXX_OPTIONS $<$<COMPILE_LANGUAGE:CXX>:${FM_COMPILE_OPTIONS}>)

fm_library(framework_win framework/win framework_core)
target_link_libraries(framework_win PUBLIC user32 gdi32 comctl32 comdlg32)

# Recording host window, step scripts, watchdog, screenshots (raw Win32).
fm_library(test_harness tests/harness)
target_link_libraries(test_harness PUBLIC user32 gdi32)

# A DLL with its own dialog templates, standing in for the module: its
# resources are found through its own instance, never the program's.
add_library(test_win_dll SHARED tests/win/dll/TestDll.cpp tests/win/dll/TestDll.rc)
target_include_directories(test_win_dll PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/win/dll)
target_compile_options(test_win_dll PRIVATE ${FM_CXX_OPTIONS})
target_compile_definitions(test_win_dll PRIVATE FM_TEST_DLL_BUILD)
target_link_libraries(test_win_dll PRIVATE framework_win)
set_target_properties(test_win_dll PROPERTIES PREFIX "")

file(GLOB test_win_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*.cpp)
add_executable(test_win ${test_win_sources} tests/win/test_win.rc)
target_include_directories(test_win PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/win)
target_compile_options(test_win PRIVATE ${FM_CXX_OPTIONS})
target_link_libraries(test_win PRIVATE gtest_main framework_win test_harness test_win_dll formula)

# One program for all window tests (a Wine start costs more than a test);
# screenshots land in artifacts/ under the build folder.
add_test(NAME win32.test_win COMMAND test_win --gtest_brief=1)
set_tests_properties(win32.test_win PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/artifacts)
