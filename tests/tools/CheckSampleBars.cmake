# The shipped sample bars are exactly what their generator prints.
#   cmake -DTOOL=<sample-bars> [-DEMULATOR=<wine-run>] -DSAMPLE=<daily.csv> -P CheckSampleBars.cmake
execute_process(COMMAND ${EMULATOR} ${TOOL} RESULT_VARIABLE rc OUTPUT_VARIABLE generated)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sample-bars failed: ${rc}")
endif()
file(READ "${SAMPLE}" shipped)
if(NOT generated STREQUAL shipped)
  message(FATAL_ERROR "${SAMPLE} is not the output of sample-bars: make it anew with sample-bars > ${SAMPLE}")
endif()
