# Fails when PROGRAM loads, when it starts, directly or through another library, a library it
# should load on first use or not at all: Qt WebEngine (the web views load it from their plugin)
# and libcurl (loaded by the HTTP layer on the first exchange), which bring tens of libraries
# each; libarchive (the first unpacking of an update); libsecret and GIO (the first secret, the
# first list of applications for a type), which bring libmount, libblkid, libselinux and libffi;
# libxcb-composite (the first window picture); Qt Network, which the application does not use.
# Run as cmake -DPROGRAM=... [-DLIBRARIES=regex] -P this file; LIBRARIES defaults to all of them.
if(NOT DEFINED LIBRARIES)
  set(LIBRARIES "WebEngine|libcurl|libarchive|libsecret|libgio|libxcb-composite|Qt6Network")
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
