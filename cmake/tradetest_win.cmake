# The trading-test windows (tradetest/win): the test sheet and its pages,
# the result and optimisation dialogs, the trading-system selection and the
# stock list, their resources (every tradetest/win/*.rc) and their window
# tests (every tests/tradetest_win/*.cpp in one program with the sample
# host). Only the win32 lane includes this file, after module.cmake.

fm_library(tradetest_win tradetest/win tradetest manager_win screening_win shell_win framework_win comctl32)
# The launcher's entry points (manager/win) open the sheet and the selection.
target_link_libraries(manager_win PUBLIC tradetest_win)

file(GLOB tradetest_win_rc CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tradetest/win/*.rc)
set(tradetest_win_resource_objects)
if(tradetest_win_rc)
  # Linked as objects (a static library would drop resources nothing refers to).
  add_library(tradetest_win_resources OBJECT ${tradetest_win_rc})
  target_include_directories(tradetest_win_resources PRIVATE ${CMAKE_SOURCE_DIR}/tradetest/win
                             ${CMAKE_SOURCE_DIR}/tradetest ${CMAKE_SOURCE_DIR})
  set(tradetest_win_resource_objects $<TARGET_OBJECTS:tradetest_win_resources>)
  target_sources(formula_module PRIVATE ${tradetest_win_resource_objects})
endif()

file(GLOB tradetest_win_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/tradetest_win/*.cpp)
if(tradetest_win_test_sources)
  add_executable(test_tradetest_win ${tradetest_win_test_sources} ${tradetest_win_resource_objects}
                 $<TARGET_OBJECTS:shell_win_resources> $<TARGET_OBJECTS:screening_win_resources>)
  target_include_directories(test_tradetest_win PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(test_tradetest_win PRIVATE ${FM_COMPILE_OPTIONS})
  target_link_libraries(test_tradetest_win PRIVATE gtest_main tradetest_win manager_dlg sample_host test_harness)
  add_test(NAME win32.test_tradetest_win COMMAND test_tradetest_win --gtest_brief=1)
  # The dialogs take the display's focus and activation.
  set_tests_properties(win32.test_tradetest_win PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300
                       RESOURCE_LOCK display)
endif()

# The result lists' images in the window tests and the module DLL, and the explanations of the
# report's labels (made by tradetest/win/make_exch_tips.py) in Setting\.
if(TARGET test_tradetest_win)
  target_sources(test_tradetest_win PRIVATE $<TARGET_OBJECTS:tradetest_resources>)
endif()
target_sources(formula_module PRIVATE $<TARGET_OBJECTS:tradetest_resources>)
configure_file(${CMAKE_SOURCE_DIR}/tradetest/win/EXCHTIP.INI ${CMAKE_BINARY_DIR}/Setting/EXCHTIP.INI COPYONLY)
