# Fails when PROGRAM loads Qt WebEngine when it starts, directly or through another library: the
# web views load it from their plugin on first use. Run as cmake -DPROGRAM=... -P this file.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${status})")
endif()
string(REGEX MATCHALL "[^\n]*WebEngine[^\n]*" found "${libraries}")
if(found)
  message(FATAL_ERROR "${PROGRAM} loads Qt WebEngine at start:\n${found}")
endif()
message(STATUS "${PROGRAM} does not load Qt WebEngine at start")
