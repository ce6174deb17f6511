# What the install holds beside the programs and the library: the Cartpak
# CMake package, the shell completions, and the Debian package made from the
# whole install by CPack (`make package`).
include(CMakePackageConfigHelpers)

install(EXPORT CartpakTargets NAMESPACE Cartpak:: DESTINATION ${CARTPAK_INSTALL_PACKAGEDIR} COMPONENT cartpak)
configure_package_config_file(cmake/CartpakConfig.cmake.in ${CMAKE_BINARY_DIR}/CartpakConfig.cmake
  INSTALL_DESTINATION ${CARTPAK_INSTALL_PACKAGEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/CartpakConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/CartpakConfig.cmake ${CMAKE_BINARY_DIR}/CartpakConfigVersion.cmake
  cmake/CartpakRom.cmake DESTINATION ${CARTPAK_INSTALL_PACKAGEDIR} COMPONENT cartpak)

# One bash completion file per program, named after it, loaded on demand by
# bash-completion from share/bash-completion/completions.
install(DIRECTORY completions/ DESTINATION ${CARTPAK_INSTALL_COMPLETIONSDIR} COMPONENT cartpak)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cartpak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "cartpak developers")
set(CPACK_PACKAGE_CONTACT "cartpak developers <cartpak@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ROM image builder (cartpak) and texture library (Orbim)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "cartpak turns a ROM spec file into a signed ROM image; Orbim (liborbim)
converts RGBA pictures into the handheld's texture types. With CMake
packages, pkg-config file, manual pages and bash completions.

The keys in /usr/libexec/cartpak are DEVELOPMENT KEYS of this project:
they are public and protect nothing. Production builds supply their own
through the defines CARTPAK_DIGEST_KEY, CARTPAK_SIGNING_KEY and
CARTPAK_CA_KEY.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# The dependencies are those of the libraries the programs link (libssl's
# libcrypto, libpng, the C++ runtime), found by dpkg-shlibdeps; liborbim is
# the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
include(CPack)
