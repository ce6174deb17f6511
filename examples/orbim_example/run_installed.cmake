# The example's test: installs Orbim from BUILD_DIR into a scratch prefix (or
# takes the installed PREFIX), builds the example against it twice (through
# find_package(Orbim) and through the flags of orbim.pc, with the rpath its
# libdir gives), runs both and checks they print the same seven types.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#         -DCXX=... -DLIBDIR=... [-DFLAGS=...] [-DPREFIX=...] -P run_installed.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/tests/common.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
if(PREFIX)
  set(prefix ${PREFIX})
else()
  set(prefix ${WORK_DIR}/prefix)
  # What the Orbim packages hold: the library, its development files and
  # orbimconv, which its CMake package names.
  foreach(component orbim_runtime orbim_dev orbimconv)
    run("install ${component}" ${CMAKE_COMMAND} --install ${BUILD_DIR} --component ${component} --prefix ${prefix})
  endforeach()
endif()

run("configure against the package" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/cmake -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${FLAGS}"
    -DCMAKE_EXE_LINKER_FLAGS=${FLAGS})
run("build against the package" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)
run("example built with the package" ${WORK_DIR}/cmake/orbim_example)
set(fromPackage "${out}")

set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run("pkg-config" pkg-config --cflags --libs orbim)
separate_arguments(pcFlags UNIX_COMMAND "${out}")
run("pkg-config libdir" pkg-config --variable=libdir orbim)
string(STRIP "${out}" pcLibdir)
separate_arguments(extraFlags UNIX_COMMAND "${FLAGS}")
run("build with orbim.pc" ${CXX} -std=c++17 ${extraFlags} ${SOURCE_DIR}/orbim_example.cpp ${pcFlags}
    -Wl,-rpath,${pcLibdir} -o ${WORK_DIR}/orbim_example_pc)
run("example built with orbim.pc" ${WORK_DIR}/orbim_example_pc)

string(REGEX MATCHALL "checksum" lines "${fromPackage}")
list(LENGTH lines count)
if(NOT count EQUAL 7 OR NOT fromPackage STREQUAL out)
  message(FATAL_ERROR "unexpected example output:\n${fromPackage}\n---\n${out}")
endif()
