# Builds the Debian package (the `package` target), checks its control fields
# (version, the runtime libraries it depends on, the development keys named in
# its description), unpacks it with dpkg-deb -x and builds the sample title
# with the unpacked cartpak: the image must equal the build tree's.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=... [-DDEPENDS=lib1;lib2] [-DMAN_PAGES=a.1;b.1]
#         -P deb_package.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(GLOB old ${BUILD_DIR}/cartpak_*.deb)
if(old)
  file(REMOVE ${old})
endif()
run("make the package" ${CMAKE_COMMAND} --build ${BUILD_DIR} --target package)
file(GLOB deb ${BUILD_DIR}/cartpak_${VERSION}_*.deb)
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one cartpak_${VERSION}_*.deb in ${BUILD_DIR}, found [${deb}]")
endif()

run("read the control fields" dpkg-deb -f ${deb} Package Version Depends Description)
set(control "${out}")
foreach(expected "Package: cartpak" "Version: ${VERSION}" "DEVELOPMENT KEYS")
  string(FIND "${control}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the control fields lack '${expected}':\n${control}")
  endif()
endforeach()
string(REGEX MATCH "Depends: [^\n]*" depends "${control}")
foreach(library IN LISTS DEPENDS)
  if(NOT depends MATCHES "${library}")
    message(FATAL_ERROR "the package does not depend on ${library}: ${depends}")
  endif()
endforeach()

set(root ${WORK_DIR}/root)
file(MAKE_DIRECTORY ${root})
run("unpack" dpkg-deb -x ${deb} ${root})
foreach(page IN LISTS MAN_PAGES)
  file(GLOB found ${root}/usr/share/man/man*/${page}*)
  if(NOT found)
    message(FATAL_ERROR "the package lacks the manual page ${page}")
  endif()
endforeach()
build_sample(${root}/usr/bin/cartpak ${WORK_DIR}/unpacked_title)
build_sample(${BUILD_DIR}/bin/cartpak ${WORK_DIR}/built_title)
expect_same_file(${WORK_DIR}/unpacked_title/sample.srl ${WORK_DIR}/built_title/sample.srl)
