# Runs the built calculator (through the lane's emulator, when there is one)
# on a table of command lines and checks standard output, standard error and
# the exit status of each.
#   cmake -DTOOL=<formula-calc> [-DEMULATOR=<wine-run>] -P RunFormulaCalc.cmake

if(NOT TOOL)
  message(FATAL_ERROR "TOOL is not set")
endif()

set(failures 0)

# OPTIONS: a list of arguments before the formula (no ";" in them).
# FORMULA: one argument, kept whole ("" for none). ERR: the exact standard
# error, or "REGEX:" followed by an anchored pattern.
function(run_case name options formula rc out err)
  if(formula STREQUAL "<none>")
    execute_process(COMMAND ${EMULATOR} ${TOOL} ${options}
                    RESULT_VARIABLE got_rc OUTPUT_VARIABLE got_out ERROR_VARIABLE got_err)
  else()
    execute_process(COMMAND ${EMULATOR} ${TOOL} ${options} "${formula}"
                    RESULT_VARIABLE got_rc OUTPUT_VARIABLE got_out ERROR_VARIABLE got_err)
  endif()
  set(ok TRUE)
  if(NOT got_rc STREQUAL "${rc}")
    set(ok FALSE)
  endif()
  if(NOT got_out STREQUAL "${out}")
    set(ok FALSE)
  endif()
  if(err MATCHES "^REGEX:(.*)$")
    if(NOT got_err MATCHES "${CMAKE_MATCH_1}")
      set(ok FALSE)
    endif()
  elseif(NOT got_err STREQUAL "${err}")
    set(ok FALSE)
  endif()
  if(ok)
    message(STATUS "ok: ${name}")
  else()
    message(STATUS "FAILED: ${name}\n  exit ${got_rc} (want ${rc})\n"
                   "  stdout [${got_out}] (want [${out}])\n  stderr [${got_err}] (want [${err}])")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

run_case("output lines in source order" "" [=[X: 1+2*3; Y: X*2;]=]
         0 "X\t7\nY\t14\n" "")
run_case("each error of a failed compile, with code, positions and token" "" [=[A:=1+;]=]
         2 ""
         "error -1014 5 6 +: +加号右边错误\nerror -1028 5 6 :=: :=赋值表达式右边错误\nerror -1013 5 6 ;: 不能识别的字符\nerror -1034 5 6 ;: 至少需要一个表达式\n")
run_case("Chinese names and full-width operators pass both conversions" "" [=[价格：１＋２＊３；量: 价格/2;]=]
         0 "价格\t7\n量\t3.5\n" "")
run_case("the unnamed line prints under the empty name" "" [=[2^10]=]
         0 "\t1024\n" "")
run_case("a line without value prints a dash" "" [=[X: SQRT(0-4)]=]
         0 "X\t-\n" "")
run_case("--line selects one output line" "--line;y" [=[X: 1; Y: 2; Z: 3;]=]
         0 "Y\t2\n" "")
run_case("--line with a name that is no output line" "--line;K" [=[K:=1; X: K;]=]
         2 "" "formula-calc: the formula has no output line named K\n")
run_case("--bench prints the output once and one timing line" "--bench;3" [=[X: 1+1; Y: X*3;]=]
         0 "X\t2\nY\t6\n" "REGEX:^bench 1 2 [0-9]+\\.[0-9]+ [0-9]+\\.[0-9]+\n$")
run_case("--bars with a file that is not there" "--bars;no-such-bars.csv" [=[X: 1;]=]
         2 "" "formula-calc: --bars: cannot open no-such-bars.csv\n")

# The shipped sample: a header line, then one line per bar with its date.
if(SAMPLE)
  file(STRINGS "${SAMPLE}" sample_lines)
  list(REMOVE_AT sample_lines 0)
  set(expected "date\tX\tY\n")
  foreach(line IN LISTS sample_lines)
    string(REGEX MATCH "^[0-9]+" date "${line}")
    string(APPEND expected "${date}\t1\t2\n")
  endforeach()
  run_case("--bars prints one line per bar of the shipped sample" "--bars;${SAMPLE}" [=[X: 1; Y: X+1;]=]
           0 "${expected}" "")
  # The close line is the CSV's close column, as the calculator prints
  # numbers (no trailing zeros).
  set(expected "date\tX\n")
  foreach(line IN LISTS sample_lines)
    string(REGEX MATCH "^([0-9]+),[^,]*,[^,]*,[^,]*,([^,]*)," fields "${line}")
    set(date "${CMAKE_MATCH_1}")
    set(close "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "(\\.[0-9]*[1-9])0+$" "\\1" close "${close}")
    string(REGEX REPLACE "\\.0*$" "" close "${close}")
    string(APPEND expected "${date}\t${close}\n")
  endforeach()
  run_case("--bars: X: C; prints the sample's close column" "--bars;${SAMPLE}" [=[X: C;]=]
           0 "${expected}" "")
endif()
run_case("a missing formula is a usage error" "" "<none>"
         2 "" "REGEX:^formula-calc: FORMULA is missing\nusage: formula-calc ")
run_case("a formula may start with a minus" "" [=[-1+2]=]
         0 "\t1\n" "")

# The formula from standard input ("-f -"), as a file would give it.
set(stdin_file "${CMAKE_CURRENT_BINARY_DIR}/formula-calc-stdin.txt")
file(WRITE "${stdin_file}" "X: 1+2*3;\nY: X*2; // the end\n")
execute_process(COMMAND ${EMULATOR} ${TOOL} -f - INPUT_FILE "${stdin_file}"
                RESULT_VARIABLE got_rc OUTPUT_VARIABLE got_out ERROR_VARIABLE got_err)
file(REMOVE "${stdin_file}")
if(got_rc STREQUAL "0" AND got_out STREQUAL "X\t7\nY\t14\n" AND got_err STREQUAL "")
  message(STATUS "ok: -f - reads the formula from standard input")
else()
  message(STATUS "FAILED: -f -\n  exit ${got_rc}\n  stdout [${got_out}]\n  stderr [${got_err}]")
  math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
