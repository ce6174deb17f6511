# The example project of a user (examples/rom_project): converts two pictures
# with orbim_add_textures and builds a ROM image from them and the sample title
# with cartpak_add_rom, against a scratch install.  After the first build,
# each change below must rebuild exactly the steps named, and a second build
# nothing.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P rom_project.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
# The title's directory holds '$' and '#', which the dependency file escapes
# and the build tool must read back (a wrong path is a missing input, and a
# missing input rebuilds the image on every build).
set(title "${WORK_DIR}/ti$tle#dir")
set(project ${WORK_DIR}/project)
file(COPY ${BUILD_DIR}/examples/sample/title/ DESTINATION "${title}")
file(COPY ${SOURCE_DIR}/examples/rom_project/ DESTINATION ${project})
run("configure" ${CMAKE_COMMAND} -S ${project} -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix "-DTITLE_DIR=${title}")

# build(STEPS...): one build, which must run exactly these steps (the
# comments of the custom commands), in any order.
function(build)
  run("build" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
  string(REGEX MATCHALL "(Building ROM image|Converting texture) [^\r\n]*" ran "${out}")
  list(SORT ran)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT "${ran}" STREQUAL "${expected}")
    message(FATAL_ERROR "expected the steps [${expected}], the build ran [${ran}]:\n${out}")
  endif()
endfunction()

# change(WHAT STEPS...): after a change, the steps it affects, then nothing.
macro(change what)
  message(STATUS "${what}")
  build(${ARGN})
  build()
endmacro()

set(rom "Building ROM image sample.srl")
change("first build" ${rom} "Converting texture stripes" "Converting texture checker")

file(TOUCH "${title}/files/docs/readme.txt")
change("a file of the image touched" ${rom})

file(TOUCH ${project}/art/stripes.png)
change("a picture touched" "Converting texture stripes" ${rom})

file(WRITE "${title}/files/data/levels/level3.dat" "a level added")
change("a file added to a wildcard directory" ${rom})

file(WRITE "${title}/files/unused.dat" "beside the named files")
change("a file added to a directory the image does not list")

file(REMOVE "${title}/files/data/levels/level3.dat")
change("a file removed from a wildcard directory" ${rom})

file(TOUCH "${title}/sample.rsf")
change("a file the image does not use touched")

file(TOUCH ${project}/title.rsf)
change("the spec file touched" ${rom})

# Another checkout in another place builds the same image, though its list
# file differs (it records the title's directory and the files' times).  Its
# sources are read-only, and the build writes nothing there (the snapshot
# also holds for root, whom the permissions do not stop).
# A build directory and sources with a space in their path.
set(other "${WORK_DIR}/else where")
file(COPY ${BUILD_DIR}/examples/sample/title/ DESTINATION "${other}/sources/title")
file(COPY ${SOURCE_DIR}/examples/rom_project/ DESTINATION "${other}/sources/project")
tree_snapshot(before "${other}/sources")
run("make the sources read-only" chmod -R a-w "${other}/sources")
run("configure elsewhere" ${CMAKE_COMMAND} -S "${other}/sources/project" -B "${other}/build" -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix "-DTITLE_DIR=${other}/sources/title")
run("build elsewhere" ${CMAKE_COMMAND} --build "${other}/build")
run("make the sources writable again" chmod -R u+w "${other}/sources")
tree_snapshot(after "${other}/sources")
if(NOT before STREQUAL after)
  message(FATAL_ERROR "the build changed its read-only sources:\nbefore:\n${before}\nafter:\n${after}")
endif()
expect_same_file(${WORK_DIR}/build/sample.srl "${other}/build/sample.srl")
