# Release signing (scripts/release --sign). Each deliverable is signed as soon as it is linked, in
# the same build step, so everything built from it afterwards sees the signed bytes: the loader's
# splash identity is taken from the signed splash program, and the installer's profile digests and
# payloads from the signed loader and splash program; the installer is signed last. Ordinary
# builds leave the certificate empty and sign nothing.
set(DORVEX_SIGN_CERTIFICATE "" CACHE FILEPATH
    "PKCS#12 file with the code-signing certificate and key (empty: the deliverables are unsigned)")
set(DORVEX_SIGN_PASSWORD_FILE "" CACHE FILEPATH
    "File holding the PKCS#12 password (its path is passed on, never the password)")
set(DORVEX_SIGN_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamp server for the signatures (empty: no time stamp)")

function(dorvex_sign_after_link target)
    if(DORVEX_SIGN_CERTIFICATE STREQUAL "")
        return()
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DIMAGE=$<TARGET_FILE:${target}>"
                "-DCERTIFICATE=${DORVEX_SIGN_CERTIFICATE}"
                "-DPASSWORD_FILE=${DORVEX_SIGN_PASSWORD_FILE}"
                "-DTIMESTAMP_URL=${DORVEX_SIGN_TIMESTAMP_URL}"
                -P "${CMAKE_SOURCE_DIR}/cmake/authenticode_sign.cmake"
        COMMENT "Signing $<TARGET_FILE_NAME:${target}>" VERBATIM)
endfunction()
