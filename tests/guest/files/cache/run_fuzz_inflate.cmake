# Runs fuzz_inflate for a short time (CTest test fuzz_inflate_short):
#   cmake -DFUZZER=<exe> -DSEEDGEN=<exe> -DWORK=<dir> -P run_fuzz_inflate.cmake
# Each run starts from fresh seeds; new inputs go to WORK/corpus and any crash
# or hang is kept as WORK/crash-* or WORK/timeout-*.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/corpus)
execute_process(COMMAND ${SEEDGEN} ${WORK}/seeds RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzz_inflate_seedgen failed: ${rc}")
endif()
execute_process(
  COMMAND ${FUZZER} -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix=${WORK}/ ${WORK}/corpus ${WORK}/seeds
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzz_inflate failed (${rc}); inputs are kept in ${WORK}")
endif()
