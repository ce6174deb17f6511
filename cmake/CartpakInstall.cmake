# Installation of the tree's programs in the GNU layout.
#
# cartpak reads its settings files (header template, keys) from the directory
# of the running program, found through /proc/self/exe.  So every program that
# reads them is installed together with them in <prefix>/libexec/cartpak/, and
# <prefix>/bin/NAME is a relative symbolic link to it: the link resolves to the
# real program, which then finds its settings beside itself.  Other programs go
# to <prefix>/bin/ directly.
#
# Nothing installed names the prefix: programs find liborbim through a RUNPATH
# relative to $ORIGIN, links are relative, the CMake package files and orbim.pc
# compute their prefix from their own place.  A prefix moved elsewhere, or
# unpacked from the Debian package, works whole.
include(GNUInstallDirs)

set(CARTPAK_INSTALL_LIBEXECDIR ${CMAKE_INSTALL_LIBEXECDIR}/cartpak)
set(CARTPAK_INSTALL_PACKAGEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Cartpak)
set(CARTPAK_INSTALL_COMPLETIONSDIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The relative path from the prefix directory `from` to the prefix directory `to`.
function(_cartpak_relative_dir out from to)
  file(RELATIVE_PATH relative /${from} /${to})
  string(REGEX REPLACE "/$" "" relative "${relative}")
  set(${out} ${relative} PARENT_SCOPE)
endfunction()

# A program installed into `dir` finds liborbim in the prefix's library folder.
function(_cartpak_set_install_rpath target dir)
  _cartpak_relative_dir(toLib ${dir} ${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${toLib}")
endfunction()

# cartpak_install_program(TARGET): a program that reads cartpak's settings,
# installed beside them in libexec/cartpak with its link in bin.  The link is
# made in the build tree and installed as a link (install keeps links).
function(cartpak_install_program target)
  _cartpak_set_install_rpath(${target} ${CARTPAK_INSTALL_LIBEXECDIR})
  install(TARGETS ${target} EXPORT CartpakTargets
    RUNTIME DESTINATION ${CARTPAK_INSTALL_LIBEXECDIR} COMPONENT cartpak)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  _cartpak_relative_dir(toLibexec ${CMAKE_INSTALL_BINDIR} ${CARTPAK_INSTALL_LIBEXECDIR})
  set(link ${CMAKE_BINARY_DIR}/install-links/${name})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
  file(CREATE_LINK ${toLibexec}/${name} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cartpak)
endfunction()

# cartpak_install_settings(FILES...): the settings files, beside the programs above.
function(cartpak_install_settings)
  install(FILES ${ARGN} DESTINATION ${CARTPAK_INSTALL_LIBEXECDIR} COMPONENT cartpak)
endfunction()

# install_bin_program(TARGET COMPONENT component [EXPORT set]): a program that
# needs no settings, installed into bin.
function(install_bin_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT;EXPORT" "")
  _cartpak_set_install_rpath(${target} ${CMAKE_INSTALL_BINDIR})
  if(arg_EXPORT)
    set(export EXPORT ${arg_EXPORT})
  endif()
  install(TARGETS ${target} ${export}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${arg_COMPONENT})
endfunction()

# cartpak_program_component(OUT PROGRAM): the install component, and so the
# Debian package, that holds a program and its manual page and completion.
function(cartpak_program_component out program)
  if(program STREQUAL "orbimconv")
    set(${out} orbimconv PARENT_SCOPE)
  else()
    set(${out} cartpak PARENT_SCOPE)
  endif()
endfunction()
