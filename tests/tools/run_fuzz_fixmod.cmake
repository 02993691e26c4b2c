# Runs fuzz_fixmod for a short time (CTest test fuzz_fixmod_short):
#   cmake -DFUZZER=<exe> -DSEEDGEN=<exe> -DWORK=<dir> -P run_fuzz_fixmod.cmake
# Each run starts from fresh seeds; new inputs go to WORK/corpus and any crash
# is kept as WORK/crash-*.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/corpus)
execute_process(COMMAND ${SEEDGEN} ${WORK}/seeds RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fixmod_seedgen failed: ${rc}")
endif()
execute_process(
  COMMAND ${FUZZER} -max_total_time=20 -rss_limit_mb=1024 -print_final_stats=1
          -artifact_prefix=${WORK}/ ${WORK}/corpus ${WORK}/seeds
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzz_fixmod failed (${rc}); inputs are kept in ${WORK}")
endif()
