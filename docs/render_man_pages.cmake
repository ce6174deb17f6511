# Renders every manual page of MAN_DIR with `man --warnings -l` and fails on
# any warning, on an empty rendering, or when there is no page at all.
file(GLOB pages ${MAN_DIR}/*.[1-9])
if(NOT pages)
  message(FATAL_ERROR "no manual pages in ${MAN_DIR}")
endif()
set(ENV{MANWIDTH} 80)
set(ENV{MANPAGER} cat)
set(ENV{LC_ALL} C.UTF-8)
foreach(page ${pages})
  execute_process(COMMAND man --warnings -l ${page}
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR text STREQUAL "")
    message(FATAL_ERROR "${page}: status ${status}\n${warnings}")
  endif()
  message(STATUS "${page}: rendered without warnings")
endforeach()
