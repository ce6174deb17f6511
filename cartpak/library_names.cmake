# Makes the strong definitions of the cartpak library's object local, save
# those of namespace cartpak (the public entry).  The weak ones (inline
# functions and template instances, each in a group the linker keeps once
# per program) stay global: a caller's copy of one may be the one kept.
#   cmake -DOBJECT=... -DNM=... -DOBJCOPY=... -P library_names.cmake
execute_process(COMMAND ${NM} --defined-only --extern-only ${OBJECT}
  OUTPUT_VARIABLE names RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} ${OBJECT} failed")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${names}")
set(keep "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-f]* ([A-Za-z]) (.+)$")
    continue()
  endif()
  set(type ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  if(type MATCHES "[VWu]" OR name MATCHES "^_ZN7cartpak")
    string(APPEND keep "${name}\n")
  endif()
endforeach()
file(WRITE ${OBJECT}.global "${keep}")
execute_process(COMMAND ${OBJCOPY} --keep-global-symbols=${OBJECT}.global ${OBJECT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} ${OBJECT} failed")
endif()
