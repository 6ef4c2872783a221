# TLS for the phone remote: mbedTLS 2.28 (certificate, key, randomness,
# SHA-256, and the HTTPS of the embedded server), on Linux from the
# distribution's libmbedtls-dev.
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
  add_library(meru::mbedtls ALIAS meru_mbedtls)
endif()
