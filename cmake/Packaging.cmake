# Installation on Linux beyond the programs (the udev rules, the menu entry,
# the package files' type, the icons and the software centre's metadata) and
# the Debian package.
if(NOT UNIX OR APPLE)
  return()
endif()
include(GNUInstallDirs)

set(ORVO_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Folder of the udev rules, relative to the install prefix or absolute")
set(ORVO_RELEASE_DATE "2026-12-15" CACHE STRING "Release date in the AppStream metadata")
set(ORVO_APP_ID "org.orvo.updater")
set(_linux "${PROJECT_SOURCE_DIR}/resources/linux")
set(_icons "${PROJECT_SOURCE_DIR}/resources/icons")

install(FILES "${_linux}/70-orvo-updater.rules" DESTINATION "${ORVO_UDEV_RULES_DIR}")

if(TARGET orvo-updater)
  configure_file("${_linux}/${ORVO_APP_ID}.metainfo.xml.in"
                 "${PROJECT_BINARY_DIR}/${ORVO_APP_ID}.metainfo.xml" @ONLY)
  install(FILES "${_linux}/${ORVO_APP_ID}.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${PROJECT_BINARY_DIR}/${ORVO_APP_ID}.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  # The package files' type (*.eec), which the menu entry opens.
  install(FILES "${_linux}/${ORVO_APP_ID}.mime.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages" RENAME "${ORVO_APP_ID}.xml")
  foreach(_size 16 32 48 64 128 256)
    install(FILES "${_icons}/orvo-${_size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps"
            RENAME "${ORVO_APP_ID}.png")
  endforeach()
  install(FILES "${_icons}/orvo.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
          RENAME "${ORVO_APP_ID}.svg")
endif()

# cpack -G DEB in the build folder makes orvo-updater_<version>_<arch>.deb.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "orvo-updater")
set(CPACK_PACKAGE_VENDOR "Orvo")
set(CPACK_PACKAGE_CONTACT "Orvo <support@orvo.invalid>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for Orvo instrument units")
set(CPACK_PACKAGE_DESCRIPTION
    "Writes new firmware into an Orvo unit over its USB serial converter, a serial\n"
    "port, its USB HID bootloader or Ethernet: orvo-updater (window), orvo-update\n"
    "(command line), orvo-pack (package tool) and orvo-sim (simulated unit).")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_linux}/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
