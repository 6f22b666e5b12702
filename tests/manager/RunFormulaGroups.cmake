# Runs the built formula-groups (through the lane's emulator, when there is
# one) on a table of command lines in a scratch folder and checks standard
# output, standard error and the exit status of each.
#   cmake -DTOOL=<formula-groups> [-DEMULATOR=<wine-run>] -DWORK=<folder> -P RunFormulaGroups.cmake

if(NOT TOOL OR NOT WORK)
  message(FATAL_ERROR "TOOL and WORK must be set")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

set(failures 0)
# ARGS: the arguments as a list. ERR: the exact standard error, or "REGEX:"
# followed by a pattern.
function(run_case name args rc out err)
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${args} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE got_rc OUTPUT_VARIABLE got_out ERROR_VARIABLE got_err)
  set(ok TRUE)
  if(NOT got_rc STREQUAL "${rc}" OR NOT got_out STREQUAL "${out}")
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

set(fresh ${WORK}/fresh.exp)
set(again ${WORK}/again.exp)

run_case("a fresh page with a group" "build;${fresh};--page;技术指标;--group;自定义" 0 "" "")
run_case("its records"
         "list;${fresh}" 0
         "3\t100001001\t技术指标\n1\t1\t技术指标\t0\t0\t0\n2\t1\t自定义\t0\t0\t0\n1\t16\t回收站\t0\t0\t0\n" "")
run_case("rebuilt from that file with one more group"
         "build;${again};--page;技术指标;--from;${fresh};--group;新组" 0 "" "")
run_case("the loader's roots and both groups, sorted"
         "list;${again}" 0
         "4\t100001001\t技术指标\n1\t1\t技术指标\t27\t27\t0\n2\t1\t新组\t27\t27\t0\n2\t1\t自定义\t27\t27\t0\n1\t16\t回收站\t27\t27\t0\n" "")
run_case("a file that does not load gives the default content"
         "build;${again};--page;交易系统;--from;${TOOL}" 0 "" "")
run_case("default content of an empty map"
         "list;${again}" 0 "2\t100001001\t交易系统\n1\t4\t交易系统\t0\t0\t0\n1\t16\t回收站\t0\t0\t0\n" "")
run_case("a store into a missing folder fails"
         "build;${WORK}/missing/x.exp;--page;技术指标" 1 "" "REGEX:could not be written")
if(EXISTS ${WORK}/missing)
  message(STATUS "FAILED: the failed store made a folder")
  math(EXPR failures "${failures} + 1")
endif()
run_case("a missing file" "list;${WORK}/none.exp" 1 "" "REGEX:cannot be opened")
string(ASCII 3 etx)
file(WRITE ${WORK}/text.exp "AAAABBBB${etx}xyz")
file(WRITE ${WORK}/short.exp "AAAABBBB")
run_case("a file of another version: its header, then no record"
         "list;${WORK}/text.exp" 1 "1094795585\t1111638594\txyz\n" "REGEX:not a formula file of version 100001001")
run_case("a file cut short in its header" "list;${WORK}/short.exp" 1 "" "REGEX:not read whole")
run_case("no page" "build;${fresh}" 2 "" "REGEX:needs --page")

# find over the formula file of the in-process test (rows in the map's order).
run_case("find in every field and type" "find;${DATA}/find.exp;ma" 0
         "1\tCROSSMA\t均线金叉\t条件选股\n2\tMA\t均线\t技术指标\n3\tEMA\t指数平均\t技术指标\n找到 3 个对象\n" "")
run_case("find in descriptions of one type" "find;${DATA}/find.exp;均线;--scope;description;--types;2" 0
         "1\tCROSSMA\t均线金叉\t条件选股\n找到 1 个对象\n" "")
run_case("find without hits" "find;${DATA}/find.exp;nothing" 0 "找到 0 个对象\n" "")
run_case("find in a file of neither form" "find;${WORK}/text.exp;MA" 1 "" "不可识别的文件格式\n")
run_case("find with an unknown scope" "find;${DATA}/find.exp;MA;--scope;everything" 2 "" "REGEX:unknown scope")
run_case("no command" "" 2 "" "REGEX:^usage:")

# convert: the foreign files of tests/manager/data (make_foreign_files.py).
set(data ${CMAKE_CURRENT_LIST_DIR}/data)
set(converted ${WORK}/converted.exp)
run_case("a foreign file converted" "convert;${data}/two.fnc;${converted}" 0 "" "")
run_case("its formulas below their types' roots, the trading system left out"
         "list;${converted}" 0
         "6\t100001001\t\n1\t1\t技术指标\t27\t27\t0\n2\t1\t趋势\t27\t27\t0\n4\t1\t均线\t28\t28\t1\t均线\t1\t0x8\tN,M\n1\t2\t条件选股\t27\t27\t0\n2\t2\t其它\t27\t27\t0\n4\t2\t突破\t28\t28\t1\t突破\t2\t0x0\t\n" "")
run_case("a record that does not fit is left out"
         "convert;${data}/bad.fnc;${WORK}/bad.exp" 0 "" "REGEX:1 record\\(s\\) do not fit")
run_case("an archive is refused" "convert;${converted};${WORK}/refused.exp" 1 "" "REGEX:already a formula group file")
file(WRITE ${WORK}/junk.fnc "not a formula file at all")
run_case("an unrecognised file" "convert;${WORK}/junk.fnc;${WORK}/junk.exp" 1 "" "不可识别的文件格式\n")
run_case("a missing file" "convert;${WORK}/none.fnc;${WORK}/none.exp" 1 "" "REGEX:cannot be opened")
if(EXISTS ${WORK}/junk.exp OR EXISTS ${WORK}/refused.exp)
  message(STATUS "FAILED: a refused conversion wrote its output")
  math(EXPR failures "${failures} + 1")
endif()

file(GLOB leftovers ${WORK}/*.tmp)
if(leftovers)
  message(STATUS "FAILED: temporary files left: ${leftovers}")
  math(EXPR failures "${failures} + 1")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
