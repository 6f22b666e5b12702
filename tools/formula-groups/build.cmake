# formula-groups (both lanes): its library (the in-process tests call it),
# the program, and the program's own test through the lane's emulator.
# Included by the top CMakeLists after tools.cmake (it uses formula_calc's
# text conversions).

file(GLOB fm_groups_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/formula-groups/*.cpp)
list(FILTER fm_groups_sources EXCLUDE REGEX "/main\\.cpp$")
add_library(formula_groups_tool STATIC ${fm_groups_sources})
target_include_directories(formula_groups_tool PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(formula_groups_tool PRIVATE ${FM_COMPILE_OPTIONS})
target_link_libraries(formula_groups_tool PUBLIC manager_core formula_calc)

add_executable(formula-groups ${CMAKE_SOURCE_DIR}/tools/formula-groups/main.cpp)
target_compile_options(formula-groups PRIVATE ${FM_COMPILE_OPTIONS})
target_link_libraries(formula-groups PRIVATE formula_groups_tool)
if(LANE STREQUAL "win32")
  target_link_libraries(formula-groups PRIVATE shell32)
endif()
if(TARGET test_manager)
  target_link_libraries(test_manager PRIVATE formula_groups_tool)
  target_compile_definitions(test_manager PRIVATE FM_MANAGER_DATA="${CMAKE_SOURCE_DIR}/tests/manager/data")
endif()

add_test(NAME ${LANE}.tools.formula-groups
         COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:formula-groups>
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DWORK=${CMAKE_CURRENT_BINARY_DIR}/formula-groups-test
                 -DDATA=${CMAKE_SOURCE_DIR}/tests/manager/data
                 -P ${CMAKE_SOURCE_DIR}/tests/manager/RunFormulaGroups.cmake)
set_tests_properties(${LANE}.tools.formula-groups PROPERTIES TIMEOUT 300)
