# Where `cmake --install` puts MERU (Debian's layout under the prefix), and
# the Debian package CPack makes of that tree (tools/make-deb.sh).
#
#   bin/meru                                   the program
#   share/meru/demo/                           the demo files a new --home folder starts with
#   share/meru/default_commands.toml           the built-in commands (the binary has its own copy)
#   share/applications/meru.desktop            the menu entry: meru --home
#   share/icons/hicolor/{48x48,256x256,scalable}/apps/meru.*
#   share/man/man1/meru.1.gz, share/doc/meru/  manual page, README, copyright, changelog
#   share/man/zh_TW/man1/meru.1.gz             the manual page in Traditional Chinese

# Folders made by the install are 0755 whatever the umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS meru RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/meru/demo)
install(FILES ${CMAKE_SOURCE_DIR}/commands/default_commands.toml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/meru)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/meru.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/meru.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/meru-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME meru.png)
endforeach()

# Debian wants the manual page and the changelog compressed, without a time
# stamp in the gzip header (-n), so equal sources give equal packages.
set(MERU_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/meru.1.in ${MERU_PACKAGING_OUT}/meru.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/meru.zh_TW.1.in ${MERU_PACKAGING_OUT}/zh_TW/meru.1 @ONLY)
set(MERU_GZIPPED)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${MERU_PACKAGING_OUT}/changelog COPYONLY)
foreach(name meru.1 zh_TW/meru.1 changelog)
  add_custom_command(OUTPUT ${MERU_PACKAGING_OUT}/${name}.gz
    COMMAND gzip -9nkf ${MERU_PACKAGING_OUT}/${name}
    DEPENDS ${MERU_PACKAGING_OUT}/${name} VERBATIM)
  list(APPEND MERU_GZIPPED ${MERU_PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(meru_packaging_docs ALL DEPENDS ${MERU_GZIPPED})
install(FILES ${MERU_PACKAGING_OUT}/meru.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${MERU_PACKAGING_OUT}/zh_TW/meru.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_TW/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright
  ${MERU_PACKAGING_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME meru)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "MERU developers")
set(CPACK_PACKAGE_CONTACT "MERU maintainers <maintainers@meru.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voice-controlled desktop assistant")
# CPack writes the summary as the first line of Description and this text,
# indented, as the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "MERU listens to spoken Chinese (Taiwan) commands, to the buttons of an
infrared remote control on a serial port and to single keys in its window.
They drive slide shows, volume, spoken announcements and everyday desktop
tasks. Started from the menu, it runs in a folder of its own in the user's
data folder, filled on first start with a demo background and chime.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # meru_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from the binary itself (dpkg-shlibdeps); the
# rest are what it runs or reads: xdg-open opens items, and the menu font
# "Monospace" should resolve to a real monospaced face.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, fonts-dejavu-core")
# The status area draws Chinese with Noto Sans CJK (Taiwan's glyph forms);
# without it MERU runs and the Chinese rows show boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
