# Signs a shared library into the signed container: library, release number (8 decimal digits),
# Ed25519 signature of both, "HOSTSIG2".
# Inputs: OPENSSL, KEY (private key file), IN (library), RELEASE (number), OUT (signed file).
if(NOT RELEASE MATCHES "^[0-9]+$" OR RELEASE GREATER 99999999)
  message(FATAL_ERROR "the release number \"${RELEASE}\" is not a number from 0 to 99999999")
endif()
string(LENGTH "${RELEASE}" digits)
set(release_text "${RELEASE}")
while(digits LESS 8)
  set(release_text "0${release_text}")
  math(EXPR digits "${digits} + 1")
endwhile()
file(WRITE ${OUT}.release "${release_text}")
file(REMOVE ${OUT}.body)
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${IN} ${OUT}.release
                OUTPUT_FILE ${OUT}.body RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "writing ${OUT}.body failed")
endif()
execute_process(
  COMMAND ${OPENSSL} pkeyutl -sign -rawin -inkey ${KEY} -in ${OUT}.body -out ${OUT}.sig
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "signing ${IN} failed: ${err}")
endif()
file(SIZE ${OUT}.sig sig_size)
if(NOT sig_size EQUAL 64)
  message(FATAL_ERROR "signing ${IN} gave ${sig_size} bytes instead of 64")
endif()
file(WRITE ${OUT}.magic "HOSTSIG2")
file(REMOVE ${OUT}.tmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${OUT}.body ${OUT}.sig ${OUT}.magic
                OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE rc)
file(REMOVE ${OUT}.body ${OUT}.release ${OUT}.sig ${OUT}.magic)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "writing ${OUT} failed")
endif()
file(RENAME ${OUT}.tmp ${OUT})
