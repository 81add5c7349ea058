# Signs a shared library into the signed container: library, Ed25519 signature, "HOSTSIG1".
# Inputs: OPENSSL, KEY (private key file), IN (library), OUT (signed file).
execute_process(
  COMMAND ${OPENSSL} pkeyutl -sign -rawin -inkey ${KEY} -in ${IN} -out ${OUT}.sig
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "signing ${IN} failed: ${err}")
endif()
file(SIZE ${OUT}.sig sig_size)
if(NOT sig_size EQUAL 64)
  message(FATAL_ERROR "signing ${IN} gave ${sig_size} bytes instead of 64")
endif()
file(WRITE ${OUT}.magic "HOSTSIG1")
file(REMOVE ${OUT}.tmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${IN} ${OUT}.sig ${OUT}.magic
                OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE rc)
file(REMOVE ${OUT}.sig ${OUT}.magic)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "writing ${OUT} failed")
endif()
file(RENAME ${OUT}.tmp ${OUT})
