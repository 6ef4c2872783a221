# The client code of the Wayland protocols the key backends speak, made by
# wayland-scanner at build time from the protocol descriptions
# (cmake/get-wayland-protocols.sh fetches the one Debian's wayland-protocols
# lacks into the cache). Nothing generated is kept in the source tree.
#
# Result: MERU_WAYLAND_SOURCES (the generated C files, for the desktop
# layer) and MERU_WAYLAND_INCLUDE (where their headers are).

find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
meru_fetch_source(MERU_WAYLAND_PROTOCOLS_SOURCE get-wayland-protocols.sh
                  virtual-keyboard-unstable-v1.xml "the virtual-keyboard protocol" wayland_xml_dir)

set(MERU_WAYLAND_INCLUDE ${CMAKE_BINARY_DIR}/generated/wayland)
set(MERU_WAYLAND_SOURCES "")
foreach(protocol virtual-keyboard-unstable-v1)
  set(xml ${wayland_xml_dir}/${protocol}.xml)
  set(header ${MERU_WAYLAND_INCLUDE}/${protocol}-client-protocol.h)
  set(code ${MERU_WAYLAND_INCLUDE}/${protocol}-protocol.c)
  add_custom_command(
    OUTPUT ${header} ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MERU_WAYLAND_INCLUDE}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml}
    COMMENT "Generating the ${protocol} Wayland client code")
  list(APPEND MERU_WAYLAND_SOURCES ${header} ${code})
endforeach()
