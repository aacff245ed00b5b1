# `make package`: a Debian package and a .tar.gz of the same /usr tree, both
# in build/packages.
set(CPACK_PACKAGE_NAME ${VLP_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "VLPCreator developers")
set(CPACK_PACKAGE_CONTACT "VLPCreator developers <developers@vlpcreator.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "build firmware update packages for the set-top box")
set(CPACK_PACKAGE_DESCRIPTION
  "VLPCreator assembles firmware update packages (.VLP) for the set-top box\n"
  "from an XML update description and the partition images it names.\n"
  "This package holds the desktop program VLPCreator and vlptool, the same\n"
  "builder for scripts and CI, which also inspects and extracts packages.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/build/packages)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(CPACK_PACKAGE_FILE_NAME ${VLP_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${deb_arch})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from what the programs are linked with; the Qt platform
# plugins are loaded at run time, so no linker sees them, and the window
# cannot open without them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
