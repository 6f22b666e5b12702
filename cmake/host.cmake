# The sample host: its library (host/), the program sample-host.exe over it,
# and its tests under Xvfb. Only the win32 lane includes this file, after
# win.cmake and shell_win.cmake.

fm_library(sample_host host framework_win host_store shell_base test_harness tradetest screening host_select)

add_executable(sample-host ${CMAKE_SOURCE_DIR}/host/app/SampleHostMain.cpp)
target_include_directories(sample-host PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(sample-host PRIVATE ${FM_CXX_OPTIONS})
target_link_libraries(sample-host PRIVATE sample_host)

# The host and the module side of the handshake in one program (the module's
# own code through the shell library), talking by real SendMessage; the
# loader is tried on the window tests' DLL and the program is started once.
file(GLOB host_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/host/*.cpp)
if(host_test_sources)
  add_executable(test_host ${host_test_sources})
  target_include_directories(test_host PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(test_host PRIVATE ${FM_CXX_OPTIONS})
  target_link_libraries(test_host PRIVATE gtest_main sample_host shell test_harness)
  add_dependencies(test_host test_win_dll sample-host)
  add_test(NAME win32.test_host COMMAND test_host --gtest_brief=1)
  set_tests_properties(win32.test_host PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300)
endif()
# The keyboard wizard's window tests under the sample host.
file(GLOB kbd_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/kbd/*.cpp)
if(kbd_test_sources)
  add_executable(test_kbd ${kbd_test_sources})
  target_include_directories(test_kbd PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(test_kbd PRIVATE ${FM_CXX_OPTIONS})
  target_link_libraries(test_kbd PRIVATE gtest_main sample_host shell_win shell_win_resources test_harness)
  add_test(NAME win32.test_kbd COMMAND test_kbd --gtest_brief=1)
  set_tests_properties(win32.test_kbd PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300)
endif()
