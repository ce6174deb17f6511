# The tests of the install, the packages and the integration into a user's
# build.  Each installs into a scratch folder of its own under build/install-tests.
set(installTestsDir ${CMAKE_BINARY_DIR}/install-tests)
set(installTestScripts ${PROJECT_SOURCE_DIR}/cmake/tests)
if(SANITIZE)
  set(INSTALL_TEST_FLAGS "-fsanitize=address,undefined")
endif()

# The Python module, where it is built; a sanitizer build's cannot load into
# the interpreter without the sanitizer runtime preloaded.
set(pythonModule)
if(TARGET orbim_python AND NOT SANITIZE)
  set(pythonModule -DPYTHON=${ORBIM_PYTHON} -DPYTHON_DIR=${ORBIM_PYTHON_INSTALL_DIR}
    -DPYTHON_SUFFIX=${ORBIM_PYTHON_MODULE_SUFFIX})
endif()
add_test(NAME Install.MovedPrefixBuildsTheSampleTitleAndTheOrbimExample
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DWORK_DIR=${installTestsDir}/relocated -DGENERATOR=${CMAKE_GENERATOR}
    -DCXX=${CMAKE_CXX_COMPILER} -DLIBDIR=${CMAKE_INSTALL_LIBDIR} "-DFLAGS=${INSTALL_TEST_FLAGS}"
    ${pythonModule} -P ${installTestScripts}/install_relocated.cmake)

# The user's project needs orbimconv for its textures.
if(TARGET orbimconv)
  foreach(generator Ninja "Unix Makefiles")
    string(REPLACE " " "" name ${generator})
    add_test(NAME Install.RomProjectRebuildsExactlyWhatChanged.${name}
      COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -DWORK_DIR=${installTestsDir}/rom_project_${name} "-DGENERATOR=${generator}"
        -P ${installTestScripts}/rom_project.cmake)
  endforeach()
endif()

# The packages are made in an optimised build of their own; only one test makes them.
file(GLOB manPages RELATIVE ${PROJECT_SOURCE_DIR}/docs/man ${PROJECT_SOURCE_DIR}/docs/man/*.[1-8])
add_test(NAME Install.DebianPackagesPassLintianAndBuildTheSampleTitle
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DWORK_DIR=${installTestsDir}/deb -DVERSION=${PROJECT_VERSION} "-DMAN_PAGES=${manPages}"
    -P ${installTestScripts}/deb_package.cmake)

# Every completion file loads in bash and registers its program.
file(GLOB completions RELATIVE ${PROJECT_SOURCE_DIR}/completions ${PROJECT_SOURCE_DIR}/completions/*)
foreach(program IN LISTS completions)
  add_test(NAME Install.CompletionLoads.${program}
    COMMAND bash -c "source '${PROJECT_SOURCE_DIR}/completions/${program}' && complete -p ${program}")
endforeach()
