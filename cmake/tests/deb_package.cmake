# Builds the Debian packages as `make package` does (tools/make-packages.sh:
# an optimised build of its own), then checks them as a distribution would:
# lintian reports neither errors nor warnings; the control fields (version,
# the runtime libraries each depends on, the development keys named in
# cartpak's description); stripped programs whose debug information is in
# the -dbgsym packages under their build ids; compressed manual pages; a
# copyright file and changelog in every package. Then installs them with
# dpkg -i into a scratch root and builds the sample title with the installed
# cartpak: the image must equal the build tree's.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DVERSION=...
#         [-DMAN_PAGES=a.1;b.1] -P deb_package.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# package | runtime libraries it must depend on
set(packages
  "cartpak|libssl"
  "orbimconv|libpng,liborbim1"
  "liborbim1|libstdc"
  "liborbim-dev|liborbim1,orbimconv"
  "python3-orbim|liborbim1,python3-numpy")
set(debugPackages cartpak-dbgsym orbimconv-dbgsym liborbim1-dbgsym python3-orbim-dbgsym)

file(READ ${SOURCE_DIR}/packaging/changelog changelog LIMIT 200)
if(NOT changelog MATCHES "^cartpak \\(${VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog's newest entry is not version ${VERSION}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
run("make the packages" ${SOURCE_DIR}/tools/make-packages.sh ${WORK_DIR}/build)
string(STRIP "${out}" made)
string(REPLACE "\n" ";" made "${made}")
list(LENGTH made count)
if(NOT count EQUAL 9)
  message(FATAL_ERROR "expected 9 package files, got: ${made}")
endif()

execute_process(COMMAND lintian --tag-display-limit 0 ${made} OUTPUT_VARIABLE report ERROR_QUIET)
if(report MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian:\n${report}")
endif()

set(root ${WORK_DIR}/root)
function(package_file out name)
  list(FILTER made INCLUDE REGEX "/${name}_${VERSION}_[^/]*[.]d?deb$")
  if(NOT made)
    message(FATAL_ERROR "no package ${name}_${VERSION}")
  endif()
  set(${out} ${made} PARENT_SCOPE)
endfunction()

foreach(row IN LISTS packages)
  string(REGEX REPLACE "[|,]" ";" fields "${row}")
  list(POP_FRONT fields name)
  package_file(deb ${name})
  run("read ${name}'s control fields" dpkg-deb -f ${deb} Package Version Depends)
  if(NOT out MATCHES "Package: ${name}\nVersion: ${VERSION}\n")
    message(FATAL_ERROR "${name}'s control fields:\n${out}")
  endif()
  foreach(library IN LISTS fields)
    if(NOT out MATCHES "Depends: [^\n]*${library}")
      message(FATAL_ERROR "${name} does not depend on ${library}:\n${out}")
    endif()
  endforeach()
  run("unpack ${name}" dpkg-deb -x ${deb} ${WORK_DIR}/unpacked)
  foreach(doc copyright changelog.gz)
    if(NOT EXISTS ${WORK_DIR}/unpacked/usr/share/doc/${name}/${doc})
      message(FATAL_ERROR "${name} lacks usr/share/doc/${name}/${doc}")
    endif()
  endforeach()
endforeach()
package_file(deb cartpak)
run("read cartpak's description" dpkg-deb -f ${deb} Description)
if(NOT out MATCHES "DEVELOPMENT KEYS")
  message(FATAL_ERROR "cartpak's description does not name the development keys:\n${out}")
endif()

# Every program and the library are stripped, and their build ids are the
# debug packages' files.
foreach(name IN LISTS debugPackages)
  package_file(ddeb ${name})
  run("unpack ${name}" dpkg-deb -x ${ddeb} ${WORK_DIR}/unpacked)
endforeach()
set(unpacked ${WORK_DIR}/unpacked/usr)
file(GLOB elves ${unpacked}/libexec/cartpak/cart* ${unpacked}/bin/orbimconv ${unpacked}/lib/*/liborbim.so.*.*
  ${unpacked}/lib/python3/dist-packages/orbim.*.so)
list(LENGTH elves count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "expected 5 programs and libraries and the Python module, found: ${elves}")
endif()
foreach(elf IN LISTS elves)
  run("read ${elf}" readelf -n -S ${elf})
  if(out MATCHES "[.]debug_info")
    message(FATAL_ERROR "${elf} is not stripped")
  endif()
  if(NOT out MATCHES "Build ID: (..)([0-9a-f]+)")
    message(FATAL_ERROR "${elf} has no build id")
  endif()
  if(NOT EXISTS ${unpacked}/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
    message(FATAL_ERROR "no debug information for ${elf} in the -dbgsym packages")
  endif()
endforeach()
foreach(page IN LISTS MAN_PAGES)
  if(NOT EXISTS ${unpacked}/share/man/man1/${page}.gz)
    message(FATAL_ERROR "the packages lack the compressed manual page ${page}")
  endif()
endforeach()

# dpkg -i into a scratch root: its own empty package database, and the
# system's libraries standing in for the dependencies it does not hold.
foreach(dir info updates triggers)
  file(MAKE_DIRECTORY ${root}/var/lib/dpkg/${dir})
endforeach()
file(TOUCH ${root}/var/lib/dpkg/status ${root}/var/lib/dpkg/available)
list(FILTER made INCLUDE REGEX "[.]deb$")
run("install with dpkg -i" dpkg --root=${root} --log=/dev/null --force-depends --force-not-root -i ${made})
run("list the installed packages" dpkg --root=${root} -l)
foreach(row IN LISTS packages)
  string(REGEX REPLACE "[|].*" "" name "${row}")
  if(NOT out MATCHES "\nii +${name} +${VERSION}")
    message(FATAL_ERROR "dpkg did not install ${name}:\n${out}")
  endif()
endforeach()
# The packages' version is every program's.
foreach(program cartpak cartinfo cartdeps orbimconv)
  run("start the installed ${program}" ${root}/usr/bin/${program} --version)
  if(NOT out MATCHES " ${VERSION}\n")
    message(FATAL_ERROR "${program} --version does not print ${VERSION}: ${out}")
  endif()
endforeach()
# The installed Python module finds the installed library.
set(ENV{PYTHONPATH} ${root}/usr/lib/python3/dist-packages)
run("import the installed orbim module" /usr/bin/python3 -B -c
  "import numpy, orbim\nprint(orbim.__file__, len(orbim.encode(numpy.zeros((8, 8, 4), numpy.uint8), 'direct').texel))")
if(NOT out MATCHES "^${root}/usr/lib/python3/dist-packages/orbim[.][^ ]+[.]so 128\n$")
  message(FATAL_ERROR "the installed orbim module: ${out}")
endif()
build_sample(${root}/usr/bin/cartpak ${WORK_DIR}/installed_title)
build_sample(${BUILD_DIR}/bin/cartpak ${WORK_DIR}/built_title)
expect_same_file(${WORK_DIR}/installed_title/sample.srl ${WORK_DIR}/built_title/sample.srl)
