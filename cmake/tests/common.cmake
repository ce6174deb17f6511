# Helpers of the install tests (cmake -P scripts).

# run(WHAT COMMAND...): runs a command, fails the test with its output unless
# it succeeds; leaves its standard output in `out`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${output}\n${err}")
  endif()
  set(out "${output}" PARENT_SCOPE)
endfunction()

# build_sample(CARTPAK DIR): builds the sample title (a fresh copy in DIR) with
# the given program, run from the title's directory.
function(build_sample cartpak dir)
  file(REMOVE_RECURSE ${dir})
  file(COPY ${BUILD_DIR}/examples/sample/title/ DESTINATION ${dir})
  execute_process(COMMAND ${cartpak} sample.rsf WORKING_DIRECTORY ${dir}
    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${dir}/sample.srl)
    message(FATAL_ERROR "${cartpak} sample.rsf failed (${rc}):\n${output}\n${err}")
  endif()
endfunction()

# tree_snapshot(OUT DIR): every file and folder below DIR with its size,
# time and content digest, one line each, to compare before and after.
function(tree_snapshot out dir)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT entries)
  set(lines "")
  foreach(entry IN LISTS entries)
    file(TIMESTAMP ${dir}/${entry} time "%s")
    if(IS_DIRECTORY ${dir}/${entry})
      string(APPEND lines "${entry}/ ${time}\n")
    else()
      file(SIZE ${dir}/${entry} size)
      file(MD5 ${dir}/${entry} sum)
      string(APPEND lines "${entry} ${size} ${time} ${sum}\n")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# expect_same_file(A B): byte-identical files.
function(expect_same_file a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${a} and ${b} differ")
  endif()
endfunction()
