# Fails when PROGRAM loads, when it starts, directly or through another library, a library it
# should load on first use: Qt WebEngine (the web views load it from their plugin), libcurl
# (loaded by the HTTP layer on the first exchange), which bring tens of libraries each, and
# libarchive (loaded by the first unpacking of an update).
# Run as cmake -DPROGRAM=... [-DLIBRARIES=regex] -P this file; LIBRARIES defaults to all three.
if(NOT DEFINED LIBRARIES)
  set(LIBRARIES "WebEngine|libcurl|libarchive")
endif()
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${status})")
endif()
string(REGEX MATCHALL "[^\n]*(${LIBRARIES})[^\n]*" found "${libraries}")
if(found)
  message(FATAL_ERROR "${PROGRAM} loads at start what it should load on first use:\n${found}")
endif()
message(STATUS "${PROGRAM} loads none of ${LIBRARIES} at start")
