# Run by CPack after it made the packages, to finish what its Debian
# generator leaves short of the distribution's policy:
# - a package holding a shared library gets an ldconfig trigger in place of
#   the maintainer scripts that only call ldconfig;
# - a -dbgsym package gets its md5sums with paths inside the package (CPack
#   writes them with its staging folder's absolute paths) and, as the
#   distribution's debug packages do, its documentation folder as a link to
#   that of the package it belongs to (copyright and changelog).
#   CPACK_PACKAGE_FILES             the packages CPack made
#   CPACK_CARTPAK_TRIGGER_PACKAGES  the names of the library packages

# Unpacks PACKAGE_FILE into TREE (removed first).
function(unpack package_file tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${package_file} ${tree} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Builds PACKAGE_FILE again from TREE and removes TREE.
function(repack tree package_file)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b ${tree} ${package_file}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endfunction()

function(use_ldconfig_trigger tree name)
  foreach(script postinst postrm)
    file(STRINGS ${tree}/DEBIAN/${script} lines)
    list(FILTER lines EXCLUDE REGEX "^#!|^set -e$|ldconfig|^if |^fi$|^ *$")
    if(lines)
      message(FATAL_ERROR "${name}: ${script} does more than call ldconfig: ${lines}")
    endif()
    file(REMOVE ${tree}/DEBIAN/${script})
  endforeach()
  file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
endfunction()

function(finish_debug_package tree package)
  file(GLOB_RECURSE files RELATIVE ${tree} ${tree}/usr/*)
  list(SORT files)
  set(sums "")
  foreach(path IN LISTS files)
    file(MD5 ${tree}/${path} sum)
    string(APPEND sums "${sum}  ${path}\n")
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
  string(REGEX REPLACE "-dbgsym$" "" owner ${package})
  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${owner} ${tree}/usr/share/doc/${package} SYMBOLIC)
endfunction()

foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package_file} NAME)
  string(REGEX REPLACE "_.*" "" package ${name})
  set(tree ${package_file}.tree)
  if(package IN_LIST CPACK_CARTPAK_TRIGGER_PACKAGES AND name MATCHES "[.]deb$")
    unpack(${package_file} ${tree})
    use_ldconfig_trigger(${tree} ${name})
    repack(${tree} ${package_file})
  elseif(name MATCHES "[.]ddeb$")
    unpack(${package_file} ${tree})
    finish_debug_package(${tree} ${package})
    repack(${tree} ${package_file})
  endif()
endforeach()
