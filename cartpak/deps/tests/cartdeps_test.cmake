# cartdeps on the example project's title (the sample title's files plus a
# texture folder named in a value file, a level folder through a wildcard):
# the dependency file names the image and exactly its inputs; bad calls fail
# with their statuses.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P cartdeps_test.cmake
cmake_minimum_required(VERSION 3.20)
include(${SOURCE_DIR}/cmake/tests/common.cmake)

set(title ${WORK_DIR}/title)
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${BUILD_DIR}/examples/sample/title/ DESTINATION ${title})
file(COPY ${SOURCE_DIR}/examples/rom_project/title.rsf DESTINATION ${title})
file(WRITE ${WORK_DIR}/textures/a.tex "texels")
file(WRITE ${WORK_DIR}/textures/a.pal "palette")
# Names the dependency file must escape: a space, a dollar sign, a hash.
file(WRITE "${WORK_DIR}/textures/b c.tex" "texels")
file(WRITE "${WORK_DIR}/textures/d$e.pal" "palette")
file(WRITE "${WORK_DIR}/textures/f#g.tex" "texels")
file(WRITE ${WORK_DIR}/values.txt "TEXTURES=${WORK_DIR}/textures\n")
file(COPY ${BUILD_DIR}/bin/signing_key.der DESTINATION ${WORK_DIR}/keys)
set(options -M${WORK_DIR}/values.txt -DCARTPAK_SIGNING_KEY=${WORK_DIR}/keys/signing_key.der)
set(image ${WORK_DIR}/out/game.srl)
file(MAKE_DIRECTORY ${WORK_DIR}/out)

execute_process(COMMAND ${BUILD_DIR}/bin/cartpak ${options} title.rsf ${image} ${WORK_DIR}/out/game.zlf
  WORKING_DIRECTORY ${title} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cartpak failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${BUILD_DIR}/bin/cartdeps ${options} -o ${WORK_DIR}/out/game.d
    title.rsf ../out/game.srl ${WORK_DIR}/out/game.zlf
  WORKING_DIRECTORY ${title} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cartdeps failed (${rc}): ${err}")
endif()

# The first rule (lines continued with a backslash), then an empty rule per input.
file(READ ${WORK_DIR}/out/game.d depfile)
string(REPLACE "\\\n" "" depfile "${depfile}")
string(REGEX MATCH "^[^\n]*" rule "${depfile}")
if(NOT rule MATCHES "^${image}: ")
  message(FATAL_ERROR "the rule is not for the image: ${rule}")
endif()
foreach(escaped "b\\ c.tex" "d$$e.pal" "f\\#g.tex")
  string(FIND "${rule}" " ${WORK_DIR}/textures/${escaped}" at)
  string(FIND "${depfile}" "\n${WORK_DIR}/textures/${escaped}:\n" ruleAt)
  if(at LESS 0 OR ruleAt LESS 0)
    message(FATAL_ERROR "the dependency file lacks ${escaped} or its empty rule:\n${depfile}")
  endif()
endforeach()
string(REPLACE "${image}: " "" rule "${rule}")
separate_arguments(inputs UNIX_COMMAND "${rule}")
string(REGEX MATCHALL "[^\n]+:\n" emptyRules "${depfile}")
list(LENGTH inputs inputCount)
list(LENGTH emptyRules ruleCount)
if(NOT ruleCount EQUAL inputCount)
  message(FATAL_ERROR "${inputCount} inputs but ${ruleCount} empty rules:\n${depfile}")
endif()

set(expected
  ${title}/title.rsf ${WORK_DIR}/values.txt
  ${title}/bin/arm9.sbin ${title}/bin/arm9_defs.sbin ${title}/bin/arm9_table.sbin ${title}/bin/main_a.sbin
  ${title}/ltd/arm7i_defs.sbin ${title}/banner.bnr ${title}/ltd_header.bin
  ${BUILD_DIR}/bin/rom_header.template.sbin ${BUILD_DIR}/bin/digest_key.bin ${BUILD_DIR}/bin/ca_key.der
  ${WORK_DIR}/keys/signing_key.der
  ${title}/files/icon.bin ${title}/files/docs/readme.txt ${title}/files/data/levels/level1.dat
  ${WORK_DIR}/textures/a.tex ${WORK_DIR}/textures/a.pal
  ${title}/files/docs ${title}/files/data/levels ${WORK_DIR}/textures)
foreach(path IN LISTS expected)
  if(NOT path IN_LIST inputs)
    message(FATAL_ERROR "the dependency file lacks ${path}:\n${inputs}")
  endif()
endforeach()
# Not inputs: the allocation table (made by cartpak), a folder whose listing
# was not read, the default signing key the define replaced, the list file.
foreach(path "*FILEALLOC" ${title}/files ${title}/files/data ${BUILD_DIR}/bin/signing_key.der ${WORK_DIR}/out/game.zlf)
  if(path IN_LIST inputs)
    message(FATAL_ERROR "the dependency file names ${path}")
  endif()
endforeach()

# Statuses: 2 for a call without the dependency file or an operand, 1 for a
# list file with a broken F line (with cartpak's message for it).
foreach(case "2;title.rsf;x.srl;x.zlf" "2;-o;x.d;title.rsf;x.srl" "1;-o;x.d;title.rsf;x.srl;broken.zlf")
  list(POP_FRONT case status)
  file(WRITE ${title}/broken.zlf "T,\"${title}\"\r\nF,00000000\r\n")
  execute_process(COMMAND ${BUILD_DIR}/bin/cartdeps ${options} ${case}
    WORKING_DIRECTORY ${title} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL status)
    message(FATAL_ERROR "cartdeps ${case}: status ${rc}, expected ${status}: ${err}")
  endif()
endforeach()
if(NOT err MATCHES "Wrong format list file 'broken.zlf' line:2")
  message(FATAL_ERROR "unexpected message for the broken list file: ${err}")
endif()

# Values read from standard input (-M-) come from no file: nothing named "-"
# is an input, and the inputs are those of the value file.
execute_process(COMMAND ${BUILD_DIR}/bin/cartdeps -M- -DCARTPAK_SIGNING_KEY=${WORK_DIR}/keys/signing_key.der
    -o ${WORK_DIR}/out/stdin.d title.rsf ../out/game.srl ${WORK_DIR}/out/game.zlf
  WORKING_DIRECTORY ${title} INPUT_FILE ${WORK_DIR}/values.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cartdeps -M- failed (${rc}): ${err}")
endif()
file(READ ${WORK_DIR}/out/stdin.d stdinDeps)
if(stdinDeps MATCHES "(^|[ /])-(\n| |$)")
  message(FATAL_ERROR "the dependency file names standard input:\n${stdinDeps}")
endif()
if(NOT stdinDeps MATCHES "textures/a.tex")
  message(FATAL_ERROR "the values from standard input were not used:\n${stdinDeps}")
endif()
