# Fails when PROGRAM loads LIBRARY (a part of a library's file name, Qt WebEngine when none is
# given) when it starts, directly or through another library. Run as
# cmake -DPROGRAM=... [-DLIBRARY=...] -P this file.
if(NOT LIBRARY)
  set(LIBRARY WebEngine)
endif()
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${status})")
endif()
string(REGEX MATCHALL "[^\n]*${LIBRARY}[^\n]*" found "${libraries}")
if(found)
  message(FATAL_ERROR "${PROGRAM} loads ${LIBRARY} at start:\n${found}")
endif()
message(STATUS "${PROGRAM} does not load ${LIBRARY} at start")
