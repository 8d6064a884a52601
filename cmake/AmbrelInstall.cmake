# Install rules and the Debian package. The desktop entry, icon and metainfo
# all carry the desktop file name, which is also what the running program
# reports as its desktop file, so the desktop ties its windows to this entry.
include(GNUInstallDirs)

set(AMBREL_APP_ID "com.kavrin.ambrel")
# Ambrel's own folders, also when another project includes it with add_subdirectory.
set(AMBREL_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")

install(TARGETS ambrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${AMBREL_PACKAGING_DIR}/${AMBREL_APP_ID}.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${AMBREL_PACKAGING_DIR}/${AMBREL_APP_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${AMBREL_PACKAGING_DIR}/icons/${AMBREL_APP_ID}.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES "${AMBREL_PACKAGING_DIR}/icons/${size}x${size}/${AMBREL_APP_ID}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian looks for the licences in /usr/share/doc/<package>/copyright.
file(READ "${AMBREL_PACKAGING_DIR}/copyright" copyright_head)
file(READ "${PROJECT_SOURCE_DIR}/src/app/resources/icons/LICENSE" icons_licence)
file(WRITE "${PROJECT_BINARY_DIR}/packaging/copyright" "${copyright_head}${icons_licence}")
install(FILES "${PROJECT_BINARY_DIR}/packaging/copyright" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ambrel)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "ambrel")
set(CPACK_PACKAGE_VENDOR "kavrin")
set(CPACK_PACKAGE_CONTACT "kavrin")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plan projects and tasks, and capture them in your own words")
set(CPACK_PACKAGE_DESCRIPTION
    "Ambrel keeps one person's projects, tasks, goals, notes and reviews in one local data file, splits free text typed into its quick capture into tasks and records to review, and works alongside local AI agent tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
# The libraries the binary links come from dpkg-shlibdeps. libsecret is opened
# at run time by the keychain library, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0")
# `gio launch` hands a task to an agent app; the Secret Service keeps the model key.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libglib2.0-bin, gnome-keyring")
# The package is Ambrel's alone; inside another project, packaging is that project's business.
if(PROJECT_IS_TOP_LEVEL)
  include(CPack)
endif()
