# The alarm dialogs (screening/win): the manager, condition editor, add
# stock, analysis and settings windows, their resources, the default alarm
# sound in the build's Setting folder, and their window tests with the
# sample host in the same program. Only the win32 lane includes this file,
# after shell_win.cmake.

fm_library(screening_win screening/win screening manager_win shell_win framework_win comctl32)

# Linked as objects into every binary that shows the dialogs (a static
# library would drop resources nothing refers to).
add_library(screening_win_resources OBJECT ${CMAKE_SOURCE_DIR}/screening/win/AlarmDialogs.rc)
target_include_directories(screening_win_resources PRIVATE ${CMAKE_SOURCE_DIR}/screening/win)

# The sound the host plays for a new condition (made by make_alarm_sound.py).
configure_file(${CMAKE_SOURCE_DIR}/screening/win/AlarmSound.wav ${CMAKE_BINARY_DIR}/Setting/AlarmSound.wav COPYONLY)

file(GLOB screening_win_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/screening_win/*.cpp)
if(screening_win_test_sources)
  add_executable(test_screening_win ${screening_win_test_sources} $<TARGET_OBJECTS:screening_win_resources>
                 $<TARGET_OBJECTS:shell_win_resources>)
  target_include_directories(test_screening_win PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(test_screening_win PRIVATE ${FM_COMPILE_OPTIONS})
  target_link_libraries(test_screening_win PRIVATE gtest_main screening_win sample_host test_harness)
  add_test(NAME win32.test_screening_win COMMAND test_screening_win --gtest_brief=1)
  # The dialogs take the display's focus and activation.
  set_tests_properties(win32.test_screening_win PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300
                       RESOURCE_LOCK display)
endif()

# The condition selection's dialogs (screening/win too): their templates
# beside the alarm dialogs', the sample host's answers over its selection
# market, and their window tests in a program that holds the dialogs.
target_sources(screening_win_resources PRIVATE ${CMAKE_SOURCE_DIR}/screening/win/Screening.rc)
# The linkage analysis, indicator and intelligent selection templates.
target_sources(screening_win_resources PRIVATE ${CMAKE_SOURCE_DIR}/screening/win/SelectionAnalysis.rc)
# The block analysis, its column editor and chart.
target_sources(screening_win_resources PRIVATE ${CMAKE_SOURCE_DIR}/screening/win/BlockAnalysis.rc)
target_link_libraries(screening_win PUBLIC module_core)
file(GLOB screening_dialog_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/screening/win/*.cpp)
if(screening_dialog_test_sources)
  add_executable(test_screening_dialogs ${screening_dialog_test_sources} $<TARGET_OBJECTS:screening_win_resources>
                 $<TARGET_OBJECTS:shell_win_resources>)
  target_include_directories(test_screening_dialogs PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(test_screening_dialogs PRIVATE ${FM_COMPILE_OPTIONS})
  target_link_libraries(test_screening_dialogs PRIVATE gtest_main manager_dlg sample_host test_harness)
  add_test(NAME win32.test_screening_dialogs COMMAND test_screening_dialogs --gtest_brief=1)
  set_tests_properties(win32.test_screening_dialogs PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300
                       RESOURCE_LOCK display)
endif()
