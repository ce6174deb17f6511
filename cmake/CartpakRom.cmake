# cartpak_add_rom(TARGET SPEC spec.rsf [OUTPUT name.srl] [DEFINES NAME=VALUE...]
#                 [WORKING_DIRECTORY dir] [DEPENDS targets-or-files...])
#
# Adds a custom command that builds a ROM image with Cartpak::cartpak and a
# target TARGET (built by default) that stands for it.  A relative SPEC is
# taken from the current source directory, a relative OUTPUT from the current
# binary directory (default: the spec's name with ".srl"); the list file is
# written beside the image.  cartpak runs in WORKING_DIRECTORY (default: the
# spec's directory), from which the spec's host paths are read.  DEPENDS names
# targets or files that produce inputs of the title.  The files the list phase
# makes (the header file, the file name table, the overlay tables with their
# file ids) go into the folder NAME.side beside the image (cartpak
# --side-dir), so the build writes nothing into the source tree.
#
# After the image, Cartpak::cartdeps writes a depfile beside it: every host
# file the image was made from, the spec and value files, the settings and key
# files used, and every directory whose listing was read.  So Ninja and Make
# rebuild the image exactly when one of those files changes, or a file is
# added to or removed from one of those directories, and at no other time.
# The list file is an output only: it records times and the absolute title
# directory, so it differs from build to build by design and nothing compares it.

# Functions keep the policies in effect where they are defined: the depfile
# paths are absolute and handled the same way by every generator (but for
# the rewriting of dependency files, which the function turns off for Ninja).
cmake_policy(PUSH)
cmake_policy(VERSION 3.20)

function(cartpak_add_rom target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SPEC;OUTPUT;WORKING_DIRECTORY" "DEFINES;DEPENDS")
  if(NOT arg_SPEC)
    message(FATAL_ERROR "cartpak_add_rom(${target}): SPEC is required")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cartpak_add_rom(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(spec "${arg_SPEC}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT arg_OUTPUT)
    get_filename_component(arg_OUTPUT "${spec}" NAME_WLE)
    string(APPEND arg_OUTPUT ".srl")
  endif()
  get_filename_component(image "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(imageDir "${image}" DIRECTORY)
  file(MAKE_DIRECTORY "${imageDir}")
  get_filename_component(imageName "${image}" NAME_WLE)
  set(listFile "${imageDir}/${imageName}.zlf")
  set(depfile "${image}.d")
  set(sideDir "${imageDir}/${imageName}.side")
  file(MAKE_DIRECTORY "${sideDir}")
  if(arg_WORKING_DIRECTORY)
    get_filename_component(workDir "${arg_WORKING_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  else()
    get_filename_component(workDir "${spec}" DIRECTORY)
  endif()
  set(defines "")
  foreach(define IN LISTS arg_DEFINES)
    list(APPEND defines "-D${define}")
  endforeach()

  # The Makefile generators merge a custom command's new dependency file into
  # the ones they read before, so an input once removed would stay a missing
  # input and rebuild the image on every build; dropping that record makes the
  # next build read the new dependency file alone.
  set(forgetOldDependencies "")
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(forgetOldDependencies COMMAND "${CMAKE_COMMAND}" -E rm -f
      "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/compiler_depend.internal")
  endif()

  # Ninja gets the dependency file as cartdeps writes it ('$' doubled, spaces
  # and '#' after a backslash, as Ninja reads them): rewritten by CMake
  # (policy CMP0116), those characters come out bare and Ninja reads a path
  # holding one as a missing input, rebuilding the image on every build.
  # Unrewritten, its target must be the image as build.ninja names it:
  # relative to the top build directory when inside it.
  set(depTarget "")
  if(CMAKE_GENERATOR MATCHES "Ninja")
    cmake_policy(SET CMP0116 OLD)
    file(RELATIVE_PATH relativeImage "${CMAKE_BINARY_DIR}" "${image}")
    if(NOT relativeImage MATCHES "^\\.\\./" AND NOT IS_ABSOLUTE "${relativeImage}")
      set(depTarget "--target=${relativeImage}")
    endif()
  endif()

  add_custom_command(OUTPUT "${image}" "${listFile}"
    COMMAND Cartpak::cartpak ${defines} "--side-dir=${sideDir}" "${spec}" "${image}" "${listFile}"
    COMMAND Cartpak::cartdeps ${defines} "--side-dir=${sideDir}" ${depTarget} --output "${depfile}" "${spec}" "${image}" "${listFile}"
    ${forgetOldDependencies}
    DEPENDS "${spec}" "$<TARGET_FILE:Cartpak::cartpak>" "$<TARGET_FILE:Cartpak::cartdeps>" ${arg_DEPENDS}
    DEPFILE "${depfile}"
    WORKING_DIRECTORY "${workDir}"
    COMMENT "Building ROM image ${arg_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${image}")
endfunction()

cmake_policy(POP)
