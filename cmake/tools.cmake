# The formula calculator tool and its tests (both lanes), the evaluator
# benchmark and the fuzz test (native lane). Included by the top CMakeLists
# after the formula library exists.

# --- the calculator: a library (tests call it in-process) and the program ---
file(GLOB fm_calc_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/formula-calc/*.cpp)
list(FILTER fm_calc_sources EXCLUDE REGEX "/main\\.cpp$")
add_library(formula_calc STATIC ${fm_calc_sources})
target_include_directories(formula_calc PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(formula_calc PRIVATE ${FM_COMPILE_OPTIONS})
target_link_libraries(formula_calc PUBLIC builtins)

add_executable(formula-calc ${CMAKE_SOURCE_DIR}/tools/formula-calc/main.cpp)
target_compile_options(formula-calc PRIVATE ${FM_COMPILE_OPTIONS})
target_link_libraries(formula-calc PRIVATE formula_calc)
if(LANE STREQUAL "win32")
  # CommandLineToArgvW
  target_link_libraries(formula-calc PRIVATE shell32)
endif()

# In-process tests of the calculator's parts.
fm_test(test_tools tests/tools formula_calc)
target_compile_definitions(test_tools PRIVATE FM_SAMPLE_DIR="${CMAKE_SOURCE_DIR}/samples")

# The generator of the shipped sample bars: `sample-bars` prints them as the
# calculator's CSV (samples/daily.csv is its output, checked below).
add_executable(sample-bars ${CMAKE_SOURCE_DIR}/tools/sample-bars/main.cpp)
target_compile_options(sample-bars PRIVATE ${FM_COMPILE_OPTIONS})
target_link_libraries(sample-bars PRIVATE host_store)
add_test(NAME ${LANE}.tools.sample-bars
         COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:sample-bars>
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DSAMPLE=${CMAKE_SOURCE_DIR}/samples/daily.csv
                 -P ${CMAKE_SOURCE_DIR}/tests/tools/CheckSampleBars.cmake)

# The program itself on the examples of its documentation: arguments,
# streams and exit status (under Wine in the win32 lane).
add_test(NAME ${LANE}.tools.formula-calc
         COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:formula-calc>
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DSAMPLE=${CMAKE_SOURCE_DIR}/samples/daily.csv
                 -P ${CMAKE_SOURCE_DIR}/tests/tools/RunFormulaCalc.cmake)
set_tests_properties(${LANE}.tools.formula-calc PROPERTIES TIMEOUT 600)

if(LANE STREQUAL "native")
  # --- fixed-seed fuzz test of the compiler and evaluator (under ASan/UBSan) ---
  fm_test(test_fuzz tests/fuzz formula_calc)
  if(TARGET test_fuzz)
    set_tests_properties(native.test_fuzz PROPERTIES TIMEOUT 300)
  endif()

  # --- evaluator benchmark: optimised and without sanitizers, so the
  # libraries are compiled once more for it alone. Run by hand:
  #   <build>/native/formula-bench [ELEMENTS] [REPEATS]
  #   <build>/native/formula-bench --series [REPEATS]
  file(GLOB fm_bench_sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/tools/bench/*.cpp
       ${CMAKE_SOURCE_DIR}/framework/core/*.cpp
       ${CMAKE_SOURCE_DIR}/shell/base/*.cpp
       ${CMAKE_SOURCE_DIR}/formula/*.cpp
       ${CMAKE_SOURCE_DIR}/builtins/*.cpp)
  add_executable(formula-bench ${fm_bench_sources}
                 ${CMAKE_SOURCE_DIR}/tools/formula-calc/CalcEngine.cpp)
  target_include_directories(formula-bench PRIVATE ${CMAKE_SOURCE_DIR})
  # The directory's sanitizer options are replaced, not added to.
  set_property(TARGET formula-bench PROPERTY COMPILE_OPTIONS ${FM_ARCH})
  set_property(TARGET formula-bench PROPERTY LINK_OPTIONS ${FM_ARCH})
  target_compile_options(formula-bench PRIVATE ${FM_COMPILE_OPTIONS} -O2 -DNDEBUG)
  target_link_libraries(formula-bench PRIVATE Threads::Threads)
endif()

# --- optional: the fuzz targets as libFuzzer entry points, where clang and
# its 32-bit fuzzer runtime are installed. Not built by default:
#   cmake --build <build>/native --target formula-libfuzzer
#   <build>/native/formula-fuzzer -max_len=512 CORPUS_DIR
# clang knows no execution character set but UTF-8, so the sources are
# converted to GB18030 first: their narrow literals then reach the program
# as the code page 936 bytes the other builds make of them.
if(LANE STREQUAL "native")
  find_program(FM_CLANGXX NAMES clang++)
  find_program(FM_ICONV NAMES iconv)
  set(fm_fuzzer_runtime "")
  if(FM_CLANGXX AND FM_ICONV)
    execute_process(COMMAND ${FM_CLANGXX} -m32 -print-resource-dir
                    OUTPUT_VARIABLE fm_clang_resources OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS "${fm_clang_resources}/lib/linux/libclang_rt.fuzzer-i386.a")
      set(fm_fuzzer_runtime "${fm_clang_resources}/lib/linux/libclang_rt.fuzzer-i386.a")
    endif()
  endif()
  # fm_libfuzzer(TARGET PROGRAM INPUT...): PROGRAM built by clang from the
  # inputs (paths below the source folder, converted to GB18030 in a folder
  # of the target's own) with -DFM_LIBFUZZER; `cmake --build ... --target
  # TARGET` makes it.
  function(fm_libfuzzer target program)
    set(dir ${CMAKE_BINARY_DIR}/libfuzzer-src/${target})
    set(converted)
    set(units)
    foreach(f IN LISTS ARGN)
      get_filename_component(d ${dir}/${f} DIRECTORY)
      add_custom_command(OUTPUT ${dir}/${f}
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${d}
                         COMMAND ${FM_ICONV} -f UTF-8 -t GB18030 -o ${dir}/${f} ${CMAKE_SOURCE_DIR}/${f}
                         DEPENDS ${CMAKE_SOURCE_DIR}/${f} VERBATIM)
      list(APPEND converted ${dir}/${f})
      if(f MATCHES "\\.cpp$")
        list(APPEND units ${dir}/${f})
      endif()
    endforeach()
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${program}
                       COMMAND ${FM_CLANGXX} -m32 -std=c++20 -msse2 -mfpmath=sse -g -O1
                               -fsanitize=fuzzer,address,undefined -Wno-invalid-source-encoding
                               -Wno-ignored-attributes -DFM_LIBFUZZER -I${dir} ${units}
                               -o ${CMAKE_BINARY_DIR}/${program}
                       DEPENDS ${converted} VERBATIM)
    add_custom_target(${target} DEPENDS ${CMAKE_BINARY_DIR}/${program})
  endfunction()

  if(fm_fuzzer_runtime)
    file(GLOB fm_lf_inputs RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/framework/core/*.cpp ${CMAKE_SOURCE_DIR}/framework/core/*.h
         ${CMAKE_SOURCE_DIR}/formula/*.cpp ${CMAKE_SOURCE_DIR}/formula/*.h)
    fm_libfuzzer(formula-libfuzzer formula-fuzzer ${fm_lf_inputs}
                 tools/formula-calc/CalcEngine.cpp tools/formula-calc/CalcEngine.h
                 tests/fuzz/FuzzTarget.cpp tests/fuzz/FuzzTarget.h)
    # The import's reader: the cutter and the group-file loader.
    #   <build>/native/formula-file-fuzzer -max_len=4096 CORPUS_DIR
    file(GLOB fm_lf_file_inputs RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/framework/core/*.cpp ${CMAKE_SOURCE_DIR}/framework/core/*.h
         ${CMAKE_SOURCE_DIR}/shell/base/*.cpp ${CMAKE_SOURCE_DIR}/shell/base/*.h
         ${CMAKE_SOURCE_DIR}/formula/*.cpp ${CMAKE_SOURCE_DIR}/formula/*.h
         ${CMAKE_SOURCE_DIR}/builtins/*.cpp ${CMAKE_SOURCE_DIR}/builtins/*.h
         ${CMAKE_SOURCE_DIR}/shell/*.cpp ${CMAKE_SOURCE_DIR}/shell/*.h
         ${CMAKE_SOURCE_DIR}/manager/*.cpp ${CMAKE_SOURCE_DIR}/manager/*.h)
    fm_libfuzzer(formula-file-libfuzzer formula-file-fuzzer ${fm_lf_file_inputs}
                 tests/manager/FormulaFileFuzz.cpp tests/manager/FormulaFileFuzz.h)
  endif()
endif()
