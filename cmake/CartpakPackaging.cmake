# What the install holds beside the programs and the library: the Cartpak
# CMake package, the shell completions, the copyright and changelog of every
# package, and the Debian packages made from the install by CPack
# (`make package`, through tools/make-packages.sh).
include(CMakePackageConfigHelpers)

install(EXPORT CartpakTargets NAMESPACE Cartpak:: DESTINATION ${CARTPAK_INSTALL_PACKAGEDIR} COMPONENT cartpak)
configure_package_config_file(cmake/CartpakConfig.cmake.in ${CMAKE_BINARY_DIR}/CartpakConfig.cmake
  INSTALL_DESTINATION ${CARTPAK_INSTALL_PACKAGEDIR}
  PATH_VARS CARTPAK_INSTALL_LIBEXECDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/CartpakConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/CartpakConfig.cmake ${CMAKE_BINARY_DIR}/CartpakConfigVersion.cmake
  cmake/CartpakRom.cmake DESTINATION ${CARTPAK_INSTALL_PACKAGEDIR} COMPONENT cartpak)

# One bash completion file per program, named after it, loaded on demand by
# bash-completion from share/bash-completion/completions.
file(GLOB completionFiles RELATIVE ${PROJECT_SOURCE_DIR}/completions ${PROJECT_SOURCE_DIR}/completions/*)
foreach(program IN LISTS completionFiles)
  cartpak_program_component(component ${program})
  install(FILES completions/${program} DESTINATION ${CARTPAK_INSTALL_COMPLETIONSDIR} COMPONENT ${component})
endforeach()

# The packages, one per install component.  The version is the project's,
# the one place every program's --version and the CMake packages read it
# from; packaging/changelog's newest entry must name it (a test checks).
set(CARTPAK_PACKAGES
  # component    | package      | section  | summary
  "cartpak       | cartpak      | devel    | ROM image builder, inspector and dependency scanner"
  "orbimconv     | orbimconv    | graphics | converter of PNG pictures into the handheld's textures"
  "orbim_runtime | liborbim1    | libs     | texture conversion library for the handheld (runtime)"
  "orbim_dev     | liborbim-dev | libdevel | texture conversion library for the handheld (development)")
if(TARGET orbim_python)
  list(APPEND CARTPAK_PACKAGES
    "orbim_python  | python3-orbim | python  | texture conversion library for the handheld (Python 3)")
endif()
set(CARTPAK_PACKAGE_TEXT_cartpak "cartpak turns a ROM spec file into a signed ROM image of a title for
the handheld platform; cartinfo shows, extracts and verifies images;
cartdeps writes the dependencies of a title for build systems. With a
CMake package (cartpak_add_rom), manual pages and bash completions.

The keys in /usr/libexec/cartpak are DEVELOPMENT KEYS of this project:
they are public and protect nothing. Production builds supply their own
through the defines CARTPAK_DIGEST_KEY, CARTPAK_SIGNING_KEY and
CARTPAK_CA_KEY.")
set(CARTPAK_PACKAGE_TEXT_orbimconv "orbimconv converts PNG pictures into the handheld platform's texture
types with the Orbim library, one picture or a batch, and writes a
preview of what the hardware will display.")
set(orbimText "Orbim converts RGBA pictures into the handheld platform's texture types
and writes the exact texture bytes the hardware reads.")
set(CARTPAK_PACKAGE_TEXT_orbim_runtime "${orbimText}

This package holds the shared library.")
set(CARTPAK_PACKAGE_TEXT_orbim_dev "${orbimText}

This package holds the headers, the CMake package (with the function
orbim_add_textures) and the pkg-config file.")
set(CARTPAK_PACKAGE_TEXT_orbim_python "${orbimText}

This package holds the Python 3 module orbim, which converts NumPy arrays
(and so Pillow pictures) with the library.")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The module is built for the distribution's one Python version.
set(CPACK_DEBIAN_ORBIM_PYTHON_PACKAGE_DEPENDS
  "python3 (>= ${ORBIM_PYTHON_VERSION}), python3 (<< ${ORBIM_PYTHON_NEXT_VERSION}), python3-numpy")
set(CPACK_COMPONENT_ORBIM_PYTHON_DEPENDS orbim_runtime)
set(CPACK_COMPONENT_ORBIMCONV_DEPENDS orbim_runtime)
set(CPACK_COMPONENT_ORBIM_DEV_DEPENDS orbim_runtime orbimconv)

set(docDir ${CMAKE_BINARY_DIR}/package-doc)
add_custom_command(OUTPUT ${docDir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${docDir}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${docDir}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(package_changelog ALL DEPENDS ${docDir}/changelog.gz)

set(CPACK_COMPONENTS_ALL)
foreach(row IN LISTS CARTPAK_PACKAGES)
  string(REGEX REPLACE " *[|] *" ";" fields "${row}")
  list(GET fields 0 component)
  list(GET fields 1 package)
  list(GET fields 2 section)
  list(GET fields 3 summary)
  string(TOUPPER ${component} upper)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section})
  set(CPACK_DEBIAN_${upper}_DESCRIPTION "${summary}\n${CARTPAK_PACKAGE_TEXT_${component}}")
  set(CPACK_DEBIAN_${upper}_FILE_NAME DEB-DEFAULT)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${docDir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_PACKAGE_NAME cartpak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "cartpak developers")
set(CPACK_PACKAGE_CONTACT "cartpak developers <cartpak@example.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Programs and the library are stripped as they are packaged; their debug
# information goes to the -dbgsym packages under /usr/lib/debug/.build-id.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The dependencies are those of the libraries the programs link (libssl's
# libcrypto, libpng, the C++ runtime), found by dpkg-shlibdeps; liborbim is
# the project's own and comes in through the component dependencies above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# What CPack's Debian generator leaves short of the distribution's policy is
# finished after it (an ldconfig trigger, the debug packages' md5sums and
# documentation links).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/finish_packages.cmake)
set(CPACK_CARTPAK_TRIGGER_PACKAGES liborbim1)
include(CPack)
