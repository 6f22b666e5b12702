# The module DLL (FormulaModule.dll): the exports, the formula manager's
# windows, their resources and the tests that load the DLL into the sample
# host. Only the win32 lane includes this file, after shell_win.cmake and
# host.cmake.

file(GLOB manager_dlg_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/manager/win/DlgFormulaMan*.cpp)
add_library(manager_dlg STATIC ${manager_dlg_sources})
target_include_directories(manager_dlg PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(manager_dlg PRIVATE ${FM_COMPILE_OPTIONS})
target_link_libraries(manager_dlg PUBLIC module_core manager_core manager_win shell_win builtins comctl32 screening_win)

add_library(formula_module SHARED ${CMAKE_SOURCE_DIR}/module/win/ModuleEntry.cpp
            ${CMAKE_SOURCE_DIR}/module/win/FormulaModule.rc
            ${CMAKE_SOURCE_DIR}/manager/win/FormulaEditor.rc
            ${CMAKE_SOURCE_DIR}/manager/win/FormulaFind.rc
            ${CMAKE_SOURCE_DIR}/manager/win/FunctionPicker.rc
            ${CMAKE_SOURCE_DIR}/module/win/FormulaModule.def
            $<TARGET_OBJECTS:shell_win_resources> $<TARGET_OBJECTS:screening_win_resources>)
target_include_directories(formula_module PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(formula_module PRIVATE ${FM_COMPILE_OPTIONS})
target_link_libraries(formula_module PRIVATE manager_dlg)
set_target_properties(formula_module PROPERTIES PREFIX "" OUTPUT_NAME FormulaModule)

file(GLOB module_win_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/module/win/*.cpp)
if(module_win_test_sources)
  add_executable(test_module_win ${module_win_test_sources})
  target_include_directories(test_module_win PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(test_module_win PRIVATE ${FM_COMPILE_OPTIONS})
  target_link_libraries(test_module_win PRIVATE gtest_main sample_host shell test_harness manager_core)
  add_dependencies(test_module_win formula_module)
  target_compile_definitions(test_module_win PRIVATE FM_MODULE_DLL="$<TARGET_FILE:formula_module>")
  add_test(NAME win32.test_module_win COMMAND test_module_win --gtest_brief=1)
  set_tests_properties(win32.test_module_win PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 300
                       RESOURCE_LOCK display)
endif()
