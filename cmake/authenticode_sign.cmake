# Signs one Windows image in place with osslsigncode: Authenticode with SHA-256, the certificate
# and key of a PKCS#12 file. osslsigncode reads the password from its file itself, so it is never
# on a command line or in a log. Time-stamped only when a server is named.
#
#   cmake -DIMAGE=<file> -DCERTIFICATE=<.pfx> [-DPASSWORD_FILE=<file>] [-DTIMESTAMP_URL=<url>]
#         -P authenticode_sign.cmake
cmake_minimum_required(VERSION 3.25)

find_program(OSSLSIGNCODE osslsigncode)
if(NOT OSSLSIGNCODE)
    message(FATAL_ERROR "osslsigncode not found; run scripts/bootstrap")
endif()
set(signed "${IMAGE}.signed")
set(arguments sign -pkcs12 "${CERTIFICATE}" -h sha256 -in "${IMAGE}" -out "${signed}")
if(NOT "${PASSWORD_FILE}" STREQUAL "")
    list(APPEND arguments -readpass "${PASSWORD_FILE}")
endif()
if(NOT "${TIMESTAMP_URL}" STREQUAL "")
    list(APPEND arguments -ts "${TIMESTAMP_URL}")
endif()

file(REMOVE "${signed}")
execute_process(COMMAND "${OSSLSIGNCODE}" ${arguments} RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    file(REMOVE "${signed}")
    message(FATAL_ERROR "signing ${IMAGE} failed:\n${output}")
endif()
file(RENAME "${signed}" "${IMAGE}")
# osslsigncode writes a plain file; the image keeps the linker's permissions.
file(CHMOD "${IMAGE}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
