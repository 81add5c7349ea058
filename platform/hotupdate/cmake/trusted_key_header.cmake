# Writes a header holding the raw 32-byte Ed25519 public key read from a PEM or DER key file.
# Inputs: OPENSSL (the openssl program), PUBLIC_KEY (key file), OUT (header to write).
execute_process(
  COMMAND ${OPENSSL} pkey -pubin -in ${PUBLIC_KEY} -outform DER -out ${OUT}.der
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read the hot-update public key ${PUBLIC_KEY}: ${err}")
endif()
file(READ ${OUT}.der der HEX)
file(REMOVE ${OUT}.der)
string(LENGTH "${der}" hex_len)
# An Ed25519 SubjectPublicKeyInfo is 44 bytes: a 12-byte prefix, then the key.
if(NOT hex_len EQUAL 88 OR NOT der MATCHES "^302a300506032b6570032100")
  message(FATAL_ERROR "${PUBLIC_KEY} is no Ed25519 public key")
endif()
string(SUBSTRING "${der}" 24 64 key)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${key}")
string(REGEX REPLACE ",$" "" bytes "${bytes}")
file(WRITE ${OUT}.tmp
"// Generated at build time from ${PUBLIC_KEY}: the key hot-update libraries must be signed with.
#pragma once
#include \"hotupdate/signed_library.h\"
inline constexpr hotupdate::PublicKey kHotUpdateTrustedKey = {${bytes}};
")
file(RENAME ${OUT}.tmp ${OUT})
