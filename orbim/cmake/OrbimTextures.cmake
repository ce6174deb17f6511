# orbim_add_textures(TARGET TYPE type [OPTIONS options...] [OUTPUT_DIRECTORY dir]
#                    FILES a.png b.png ...)
#
# Adds one custom command per picture, converting it with Orbim::orbimconv
# (`orbimconv -t TYPE OPTIONS -o DIR/NAME PICTURE`), and a target TARGET (built
# by default) that stands for all of them.  Each picture gives DIR/NAME.tex,
# DIR/NAME.pal (not for the direct type), DIR/NAME.pidx (tex4x4 only) and, with
# --preview among the options, DIR/NAME.preview.png; NAME is the picture's
# file name without ".png".  A relative picture is taken from the current
# source directory; DIR defaults to the folder TARGET in the current binary
# directory.  A picture rebuilds only its own outputs; a --fixed-palette
# picture among the options is an input of every one.  OPTIONS go to orbimconv
# as they are, so `OPTIONS --quality high --dither` gives the quality
# processor's textures.
cmake_policy(PUSH)
cmake_policy(VERSION 3.20)

# The output files orbimconv writes for one picture of the given type.
function(_orbim_texture_outputs out base type options)
  set(files "${base}.tex")
  if(NOT type STREQUAL "direct")
    list(APPEND files "${base}.pal")
  endif()
  if(type STREQUAL "tex4x4")
    list(APPEND files "${base}.pidx")
  endif()
  if("--preview" IN_LIST options)
    list(APPEND files "${base}.preview.png")
  endif()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The fixed palette picture named by the options, if any, as an absolute path.
function(_orbim_fixed_palette out options)
  set(palette "")
  set(next FALSE)
  foreach(option IN LISTS options)
    if(next)
      set(palette "${option}")
      set(next FALSE)
    elseif(option STREQUAL "--fixed-palette")
      set(next TRUE)
    elseif(option MATCHES "^--fixed-palette=(.+)$")
      set(palette "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(palette)
    get_filename_component(palette "${palette}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(${out} "${palette}" PARENT_SCOPE)
endfunction()

function(orbim_add_textures target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TYPE;OUTPUT_DIRECTORY" "OPTIONS;FILES")
  if(NOT arg_TYPE OR NOT arg_FILES)
    message(FATAL_ERROR "orbim_add_textures(${target}): TYPE and FILES are required")
  endif()
  if(NOT TARGET Orbim::orbimconv)
    message(FATAL_ERROR "orbim_add_textures(${target}): this Orbim installation has no orbimconv")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "orbim_add_textures(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY "${target}")
  endif()
  get_filename_component(outDir "${arg_OUTPUT_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  file(MAKE_DIRECTORY "${outDir}")
  _orbim_fixed_palette(palette "${arg_OPTIONS}")

  set(allOutputs "")
  set(names "")
  foreach(picture IN LISTS arg_FILES)
    get_filename_component(picture "${picture}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(name "${picture}" NAME)
    string(REGEX REPLACE "\\.[pP][nN][gG]$" "" name "${name}")
    if(name IN_LIST names)
      message(FATAL_ERROR "orbim_add_textures(${target}): two pictures named ${name}")
    endif()
    list(APPEND names "${name}")
    _orbim_texture_outputs(outputs "${outDir}/${name}" "${arg_TYPE}" "${arg_OPTIONS}")
    add_custom_command(OUTPUT ${outputs}
      COMMAND Orbim::orbimconv -t "${arg_TYPE}" ${arg_OPTIONS} -o "${outDir}/${name}" "${picture}"
      DEPENDS "${picture}" "$<TARGET_FILE:Orbim::orbimconv>" ${palette}
      COMMENT "Converting texture ${name}"
      VERBATIM)
    list(APPEND allOutputs ${outputs})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${allOutputs})
endfunction()

cmake_policy(POP)
