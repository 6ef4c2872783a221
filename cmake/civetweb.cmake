# TLS for the phone remote: mbedTLS 2.28 (certificate, key, randomness,
# SHA-256, and the HTTPS of the embedded server), on Linux from the
# distribution's libmbedtls-dev, in the Windows cross build from the sysroot
# tools/build-windows.sh makes (static, with its locks of ours:
# net/tls_threads.h), found alike by its header and libraries. A build that
# brings mbedTLS another way may define the INTERFACE target meru_mbedtls
# before this file is included; it is then used as it is.
#
# Result: the target meru::mbedtls (mbedtls, mbedx509, mbedcrypto).

if(NOT TARGET meru_mbedtls)
  find_path(MERU_MBEDTLS_INCLUDE mbedtls/ssl.h)
  find_library(MERU_MBEDTLS_LIB mbedtls)
  find_library(MERU_MBEDX509_LIB mbedx509)
  find_library(MERU_MBEDCRYPTO_LIB mbedcrypto)
  if(NOT MERU_MBEDTLS_INCLUDE OR NOT MERU_MBEDTLS_LIB OR NOT MERU_MBEDX509_LIB
     OR NOT MERU_MBEDCRYPTO_LIB)
    message(FATAL_ERROR "The phone remote needs mbedTLS 2.28 (Debian: libmbedtls-dev; "
                        "tools/install-deps.sh installs it)")
  endif()
  add_library(meru_mbedtls INTERFACE)
  target_include_directories(meru_mbedtls SYSTEM INTERFACE ${MERU_MBEDTLS_INCLUDE})
  # Order matters for static linking: tls needs x509 needs crypto.
  target_link_libraries(meru_mbedtls INTERFACE ${MERU_MBEDTLS_LIB} ${MERU_MBEDX509_LIB}
                                               ${MERU_MBEDCRYPTO_LIB})
  if(WIN32)
    # Its entropy comes from CryptGenRandom.
    target_link_libraries(meru_mbedtls INTERFACE advapi32)
  endif()
  add_library(meru::mbedtls ALIAS meru_mbedtls)
endif()

# civetweb 1.16, the embedded HTTPS and WebSocket server, as a static
# library on mbedTLS. Its source is fetched into the cache by
# cmake/get-civetweb.sh (never into the source tree) and compiled here with
# the project's own compiler, for Linux and for the Windows cross build alike.
# Only HTTPS with WebSockets: no plain HTTP, CGI, Lua, Duktape, file serving
# or server-side includes.
#
# Third-party C: built optimised, without our warnings and sanitizer flags.
#
# Result: the target meru::civetweb (civetweb.h on its include path).

meru_fetch_source(MERU_CIVETWEB_SOURCE get-civetweb.sh src/civetweb.c "civetweb source" civetweb_src)

add_library(meru_civetweb STATIC "${civetweb_src}/src/civetweb.c")
set_property(TARGET meru_civetweb PROPERTY COMPILE_OPTIONS -w -O2)
set_property(TARGET meru_civetweb PROPERTY POSITION_INDEPENDENT_CODE ON)
set_property(TARGET meru_civetweb PROPERTY C_STANDARD 99)
target_compile_definitions(meru_civetweb PRIVATE
  USE_MBEDTLS USE_WEBSOCKET USE_IPV6 NO_CGI NO_FILES NO_CACHING
  # cmake/civetweb-bounds.patch: a connection that has not finished its
  # TLS handshake within this time is dropped; a longer WebSocket frame
  # closes its connection unread (the phone's messages are small JSON).
  MG_TLS_HANDSHAKE_TIMEOUT_MS=3000 MG_WEBSOCKET_MAX_FRAME=4096
  # A WebSocket silent after more than this many pings (one per
  # websocket_timeout_ms) is closed: a phone that went to sleep holds its
  # thread for 20 s at most.
  MG_MAX_UNANSWERED_PING=2
  # Its threads look at the stop request this often while they wait: MERU's
  # exit waits at most this long for the server (civetweb's 2 s by default).
  SOCKET_TIMEOUT_QUANTUM=500)
target_include_directories(meru_civetweb SYSTEM PUBLIC "${civetweb_src}/include")
target_link_libraries(meru_civetweb PRIVATE meru::mbedtls Threads::Threads)
if(WIN32)
  target_link_libraries(meru_civetweb PUBLIC ws2_32)
elseif(UNIX)
  target_link_libraries(meru_civetweb PRIVATE ${CMAKE_DL_LIBS})
endif()
add_library(meru::civetweb ALIAS meru_civetweb)
