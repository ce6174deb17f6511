# Installs everything into a scratch prefix, moves the prefix elsewhere, then
# from outside the build tree: builds the sample title with P/bin/cartpak and
# with a program built on the package's library (both images must equal the
# one the build tree's cartpak makes), starts every other
# installed program, and builds and runs the Orbim example through the moved
# CMake package and orbim.pc, and imports the Python module when there is one.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#         -DCXX=... -DLIBDIR=... [-DFLAGS=...]
#         [-DPYTHON=... -DPYTHON_DIR=... -DPYTHON_SUFFIX=...] -P install_relocated.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
file(RENAME ${WORK_DIR}/prefix ${WORK_DIR}/moved)
set(prefix ${WORK_DIR}/moved)

# Every program of bin that reads cartpak's settings is a relative link into
# libexec/cartpak, where the settings lie.
file(GLOB programs RELATIVE ${prefix}/bin ${prefix}/bin/*)
foreach(program IN LISTS programs)
  if(IS_SYMLINK ${prefix}/bin/${program})
    file(READ_SYMLINK ${prefix}/bin/${program} target)
    if(NOT target STREQUAL "../libexec/cartpak/${program}")
      message(FATAL_ERROR "bin/${program} links to ${target}")
    endif()
  endif()
endforeach()
foreach(setting rom_header.template.sbin digest_key.bin signing_key.der ca_key.der)
  if(NOT EXISTS ${prefix}/libexec/cartpak/${setting})
    message(FATAL_ERROR "libexec/cartpak/${setting} is not installed")
  endif()
endforeach()

build_sample(${prefix}/bin/cartpak ${WORK_DIR}/installed_title)
build_sample(${BUILD_DIR}/bin/cartpak ${WORK_DIR}/built_title)
expect_same_file(${WORK_DIR}/installed_title/sample.srl ${WORK_DIR}/built_title/sample.srl)

# A program built against the moved package's library makes the same image,
# and the library's only strong global names are those of namespace cartpak.
set(example ${WORK_DIR}/library_example)
run("configure the library example" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/library_example -B ${example}
    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${FLAGS}"
    -DCMAKE_EXE_LINKER_FLAGS=${FLAGS})
run("build the library example" ${CMAKE_COMMAND} --build ${example})
file(REMOVE_RECURSE ${WORK_DIR}/library_title)
file(COPY ${BUILD_DIR}/examples/sample/title/ DESTINATION ${WORK_DIR}/library_title)
execute_process(COMMAND ${example}/library_example sample.rsf sample.srl sample.zlf
  WORKING_DIRECTORY ${WORK_DIR}/library_title RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the library example failed (${rc}):\n${err}")
endif()
expect_same_file(${WORK_DIR}/library_title/sample.srl ${WORK_DIR}/built_title/sample.srl)
run("read the library's names" nm --defined-only --extern-only ${prefix}/${LIBDIR}/libcartpak.a)
string(REGEX MATCHALL "\n[0-9a-f]+ [BDRT] [^\n]+" globals "${out}")
list(FILTER globals EXCLUDE REGEX " _ZN7cartpak")
if(globals)
  message(FATAL_ERROR "libcartpak.a has global names outside namespace cartpak:${globals}")
endif()

# The companion programs start from the moved prefix (liborbim through the
# relative RUNPATH).
list(REMOVE_ITEM programs cartpak)
foreach(program IN LISTS programs)
  run("installed ${program} --version" ${prefix}/bin/${program} --version)
endforeach()

run("the Orbim example" ${CMAKE_COMMAND} -DBUILD_DIR=${BUILD_DIR} -DPREFIX=${prefix}
  -DSOURCE_DIR=${SOURCE_DIR}/examples/orbim_example -DWORK_DIR=${WORK_DIR}/orbim_example
  -DGENERATOR=${GENERATOR} -DCXX=${CXX} -DLIBDIR=${LIBDIR} "-DFLAGS=${FLAGS}"
  -P ${SOURCE_DIR}/examples/orbim_example/run_installed.cmake)

# The Python module imports from the moved prefix (liborbim through its
# relative RUNPATH) and converts.
if(PYTHON)
  set(ENV{PYTHONPATH} ${prefix}/${PYTHON_DIR})
  run("import the installed orbim module" ${PYTHON} -B -c
    "import numpy, orbim\ntexture = orbim.encode(numpy.zeros((8, 8, 4), numpy.uint8), 'palette4')\nprint(orbim.__file__, len(texture.texel), texture.decode().shape)")
  if(NOT out STREQUAL "${prefix}/${PYTHON_DIR}/orbim${PYTHON_SUFFIX} 16 (8, 8, 4)\n")
    message(FATAL_ERROR "the installed orbim module: ${out}")
  endif()
endif()
