# Runs one reader's fuzz target for a short time (CTest test fuzz_<name>_short):
#   cmake -DFUZZER=<exe> -DSEEDGEN=<exe> -DTARGET=<name> -DWORK=<dir> [-DMALLOC_LIMIT_MB=<n>]
#         -P run_fuzz_reader.cmake
# Each run starts from fresh seeds; new inputs go to WORK/corpus and any crash
# is kept in WORK. FUZZ_SECONDS overrides the 20 seconds.
if(NOT DEFINED FUZZ_SECONDS)
  set(FUZZ_SECONDS 20)
endif()
# A reader that must reserve more at once than the default allows raises the
# single-allocation limit, never the resident one.
if(NOT DEFINED MALLOC_LIMIT_MB)
  set(MALLOC_LIMIT_MB 2048)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/corpus)
execute_process(COMMAND ${SEEDGEN} ${TARGET} ${WORK}/seeds RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzz_seedgen ${TARGET} failed: ${rc}")
endif()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=${MALLOC_LIMIT_MB} -print_final_stats=1
          -artifact_prefix=${WORK}/ ${WORK}/corpus ${WORK}/seeds
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzz_${TARGET} failed (${rc}); inputs are kept in ${WORK}")
endif()
