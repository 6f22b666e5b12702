# Runs the built trading tester (through the lane's emulator, when there is
# one) on a small bar file and checks its exit status, chosen lines of its
# standard output and its standard error.
#   cmake -DTOOL=<trade-test> [-DEMULATOR=<wine-run>] -DWORK=<dir> -P RunTradeTest.cmake

if(NOT TOOL OR NOT WORK)
  message(FATAL_ERROR "TOOL and WORK must be set")
endif()

# Two stocks of six weekdays; the file names are their codes.
file(MAKE_DIRECTORY "${WORK}")
set(bars_a "${WORK}/600001.csv")
set(bars_b "${WORK}/000002.csv")
file(WRITE "${bars_a}" [=[date,open,high,low,close,amount,volume
20240102,10.00,10.20,9.90,10.00,1000000,10000
20240103,10.00,10.40,9.90,10.30,1100000,11000
20240104,10.30,10.60,10.20,10.50,1200000,12000
20240105,10.50,10.60,10.00,10.10,1300000,13000
20240108,10.10,10.90,10.10,10.80,1400000,14000
20240109,10.80,11.20,10.70,11.00,1500000,15000
]=])
file(WRITE "${bars_b}" [=[date,open,high,low,close,amount,volume
20240102,20.00,20.20,19.90,20.00,2000000,20000
20240103,20.00,20.10,19.50,19.60,2100000,21000
20240104,19.60,19.70,19.00,19.20,2200000,22000
20240105,19.20,20.60,19.10,20.50,2300000,23000
20240108,20.50,20.90,20.10,20.40,2400000,24000
20240109,20.40,20.50,19.80,20.00,2500000,25000
]=])
file(WRITE "${WORK}/bad-name.csv" "date,open,high,low,close,amount,volume\n")

set(failures 0)

# OPTIONS: the arguments before the formula (a list). LINES: the output
# lines that begin with one of the PREFIXES, in order, as one text. ERR: a
# pattern standard error must match (anchored by the caller).
function(run_case name options formula rc prefixes lines err)
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${options} "${formula}"
                  RESULT_VARIABLE got_rc OUTPUT_VARIABLE got_out ERROR_VARIABLE got_err)
  string(REPLACE "\r\n" "\n" got_out "${got_out}")
  string(REPLACE "\r\n" "\n" got_err "${got_err}")
  set(picked "")
  string(REPLACE "\n" ";" out_lines "${got_out}")
  foreach(line IN LISTS out_lines)
    foreach(prefix IN LISTS prefixes)
      string(FIND "${line}" "${prefix}" at)
      if(at EQUAL 0)
        string(APPEND picked "${line}\n")
        break()
      endif()
    endforeach()
  endforeach()
  set(ok TRUE)
  if(NOT got_rc STREQUAL "${rc}" OR NOT picked STREQUAL "${lines}" OR NOT got_err MATCHES "${err}")
    set(ok FALSE)
  endif()
  if(ok)
    message(STATUS "ok: ${name}")
  else()
    message(STATUS "FAILED: ${name}\n  exit ${got_rc} (want ${rc})\n"
                   "  picked [${picked}] (want [${lines}])\n  stdout [${got_out}]\n  stderr [${got_err}] (want ${err})")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

# Each stock on its own: a buy on the first close above 10.4, the sale two
# bars later at the target; the next buy is closed at the end.
string(CONCAT single
       "result\t0\t无参数\n"
       "trade\t600001\t20240104\t100\t10.5000\t9400\t0.0000\t2\n"
       "trade\t600001\t20240108\t1\t10.8000\t9400\t2119.2300\t2\n"
       "trade\t600001\t20240109\t100\t11.0000\t9200\t0.0000\t0\n"
       "trade\t600001\t20240109\t8\t11.0000\t9200\t-708.4000\t1\n"
       "trade\t000002\t20240102\t100\t20.0000\t4900\t0.0000\t2\n"
       "trade\t000002\t20240104\t1\t19.2000\t4900\t-4592.2800\t2\n"
       "trade\t000002\t20240105\t100\t20.5000\t4600\t0.0000\t2\n"
       "trade\t000002\t20240109\t1\t20.0000\t4600\t-2952.0500\t2\n"
       "stock\t600001\t101410.8300\t0\t6\t3\n"
       "stock\t000002\t92455.6700\t0\t6\t6\n"
       "summary\tstocks\t2\n"
       "summary\tnet_profit\t-6133.5000\n"
       "summary\ttrades\t4\n")
run_case("a single-stock test prints its trades, stocks and summary"
         "--bars;${bars_a};--bars;${bars_b};--v1;10.4;--target;2" "X: C;" 0
         "result\t;trade\t;stock\t;summary\tstocks\t;summary\tnet_profit\t;summary\ttrades\t"
         "${single}" "^$")
string(CONCAT whole
       "trade\t000002\t20240102\t100\t20.0000\t2400\t0.0000\t5\n"
       "trade\t000002\t20240109\t8\t20.0000\t2400\t-336.0000\t5\n"
       "stock\t600001\t100000.0000\t0\t6\t3\n"
       "stock\t000002\t99664.0000\t0\t6\t6\n"
       "cash\t99664.0000\n")
run_case("the whole market ends with its cash"
         "--bars;${bars_a};--bars;${bars_b};--v1;10.4;--target;2;--whole-market;--max-held;1" "X: C;" 0
         "trade\t;stock\t;cash\t" "${whole}" "^$")
run_case("--combinations lists the optimised parameter's values and calculates nothing"
         "--bars;${bars_a};--param;N=10.4:10:11:0.2;--opt;N;--combinations" "X: C-N;" 0
         "combination;result\t;trade\t"
         "combinations\t6\ncombination\t0\t(10)\ncombination\t1\t(10.2)\ncombination\t2\t(10.4)\n\
combination\t3\t(10.6)\ncombination\t4\t(10.8)\ncombination\t5\t(11)\n"
         "^$")
run_case("one result per combination, by id"
         "--bars;${bars_a};--param;N=10.4:10:11:0.2;--opt;N:10.2:10.6:0.2;--v1;0;--target;2" "X: C-N;" 0
         "result\t"
         "result\t0\t(10.2)\nresult\t1\t(10.4)\nresult\t2\t(10.6)\n"
         "^$")
run_case("a bar file not named by a stock code is refused" "--bars;${WORK}/bad-name.csv" "X: C;" 1
         "result\t;trade\t" ""
         "^trade-test: .*bad-name.csv: the file name must be a stock code of 6 letters or digits\n$")
run_case("compile errors as the calculator prints them" "--bars;${bars_a}" "X: C+;" 2
         "result\t;trade\t" ""
         "^error -1014 5 6 \\+: ")
run_case("a missing bar file is an input error" "--bars;${WORK}/600009.csv" "X: C;" 1
         "result\t" "" "^trade-test: .*600009.csv: cannot be read\n$")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
