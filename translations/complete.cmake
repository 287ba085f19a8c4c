# Whether a translation is complete: lupdate, run over the window layer's
# sources into a copy of the .ts, must find no text without its finished
# translation and none that the sources no longer have.
#   cmake -DLUPDATE=... -DTS=ferlan_en.ts -DSOURCES="dir;dir" -DWORK=dir -P complete.cmake
get_filename_component(name ${TS} NAME)
set(copy ${WORK}/${name})
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${TS} ${copy})
execute_process(COMMAND ${LUPDATE} -locations none ${SOURCES} -ts ${copy}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${rc}):\n${out}")
endif()
file(READ ${copy} text)
set(faults)
foreach(kind unfinished vanished obsolete)
  string(REGEX MATCHALL "<source>[^<]*</source>[^<]*(<comment>[^<]*</comment>[^<]*)?<translation type=\"${kind}\"" found "${text}")
  foreach(f ${found})
    string(REGEX REPLACE "<translation.*" "" f "${f}")
    list(APPEND faults "${kind}: ${f}")
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${name} is not complete:\n${faults}")
endif()
message(STATUS "${name}: every text translated")
