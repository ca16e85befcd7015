# The Debian package of the command line: `cpack -G DEB` in the build folder
# gives deckmend-cli_<version>_<arch>.deb with the program, its manual page and
# its copyright file. The window is not in it, so it depends on no Qt library.
include(GNUInstallDirs)
# Every Debian package carries its copyright file in /usr/share/doc/<package>/.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/deckmend-cli COMPONENT cli)
set(CPACK_PACKAGE_NAME "deckmend-cli")
set(CPACK_PACKAGE_VENDOR "Tavrel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repairs damaged OpenDocument presentations (command line)")
set(CPACK_PACKAGE_CONTACT "Tavrel Deckmend maintainers <deckmend@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME "deckmend-cli")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Scans damaged .odp files for the entries their ZIP local headers still\n describe, salvages them, mends the package and saves NOVRAK_<name>.")
# What the program links against on Debian 12 (ldd: libz, libdeflate, libexpat,
# libstdc++, libgcc_s, libc).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12), zlib1g (>= 1:1.2.0), libdeflate0 (>= 1.10), libexpat1 (>= 2.0.1)")
set(CPACK_STRIP_FILES ON)
include(CPack)
