# Writes the final game profile into the build tree: the source profile plus the release data set's
# executable digests and build identities, the payloads' sizes and digests computed from the built
# deliverables (which are copied beside it, byte for byte), and the website build setting.
#
# cmake -DSOURCE=<game.json> -DRELEASE=<installer_profile.json> -DOUTPUT_DIR=<games/mw19>
#       -DPAYLOADS=<name=file;...> -DTARGET_FILES=<target=file;...> -DWEBSITE=<https://host[:port]>
#       [-DCATALOG=<translation catalog file>] -P make_profile.cmake
cmake_minimum_required(VERSION 3.25)

function(fail message)
    message(FATAL_ERROR "make_profile: ${message}")
endfunction()

# `value` of the "name=file" list `pairs` for `name`.
function(lookup pairs name out)
    foreach(pair IN LISTS pairs)
        string(FIND "${pair}" "=" eq)
        string(SUBSTRING "${pair}" 0 ${eq} key)
        if(key STREQUAL name)
            math(EXPR start "${eq} + 1")
            string(SUBSTRING "${pair}" ${start} -1 value)
            set(${out} "${value}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    fail("no built file for ${name}")
endfunction()

# A digest entry of the release data: 64 hex digits, or "target:<name>" for the digest of that
# built target's file.
function(resolve_digest entry out)
    if(entry MATCHES "^target:(.+)$")
        lookup("${TARGET_FILES}" "${CMAKE_MATCH_1}" file)
        file(SHA256 "${file}" digest)
    elseif(entry MATCHES "^[0-9A-Fa-f]+$" AND entry MATCHES "^................................................................$")
        string(TOLOWER "${entry}" digest)
    else()
        fail("not a digest: ${entry}")
    endif()
    set(${out} "${digest}" PARENT_SCOPE)
endfunction()

# Little-endian unsigned number of `count` bytes at `offset` of `file`.
function(read_le file offset count out)
    file(READ "${file}" hex OFFSET ${offset} LIMIT ${count} HEX)
    string(LENGTH "${hex}" length)
    math(EXPR want "${count} * 2")
    if(NOT length EQUAL want)
        fail("${file} is too short for a PE image")
    endif()
    set(value "")
    foreach(i RANGE ${count})
        if(i EQUAL count)
            break()
        endif()
        math(EXPR at "${i} * 2")
        string(SUBSTRING "${hex}" ${at} 2 byte)
        set(value "${byte}${value}")
    endforeach()
    math(EXPR number "0x${value}")
    set(${out} ${number} PARENT_SCOPE)
endfunction()

# A build identity entry: {"timestamp": n, "imageSize": n}, or "target:<name>" for the PE header
# values of that built target's file.
function(resolve_build entry out)
    if(entry MATCHES "^target:(.+)$")
        lookup("${TARGET_FILES}" "${CMAKE_MATCH_1}" file)
        read_le("${file}" 60 4 pe)
        file(READ "${file}" signature OFFSET ${pe} LIMIT 4 HEX)
        math(EXPR magicAt "${pe} + 24")
        read_le("${file}" ${magicAt} 2 magic)
        if(NOT signature STREQUAL "50450000" OR NOT magic EQUAL 523)  # "PE\0\0", PE32+
            fail("${file} is not a PE32+ image")
        endif()
        math(EXPR stampAt "${pe} + 8")
        math(EXPR sizeAt "${pe} + 24 + 56")
        read_le("${file}" ${stampAt} 4 stamp)
        read_le("${file}" ${sizeAt} 4 size)
        set(${out} "{\"timestamp\": ${stamp}, \"imageSize\": ${size}}" PARENT_SCOPE)
    else()
        string(JSON stamp GET "${entry}" timestamp)
        string(JSON size GET "${entry}" imageSize)
        set(${out} "{\"timestamp\": ${stamp}, \"imageSize\": ${size}}" PARENT_SCOPE)
    endif()
endfunction()

file(READ "${SOURCE}" profile)
file(READ "${RELEASE}" release)

# Website (scheme, host, optional port) and the patch page below it.
string(REGEX REPLACE "/+$" "" website "${WEBSITE}")
if(NOT website MATCHES "^https?://[A-Za-z0-9.-]+(:[0-9]+)?$")
    fail("DORVEX_WEBSITE must be scheme://host[:port], not '${WEBSITE}'")
endif()
string(JSON profile SET "${profile}" website "\"${website}\"")
string(JSON profile SET "${profile}" detailsUrl
       "\"${website}/call-of-duty-modern-warfare-2019-turkce-yama\"")

# Accepted executables.
string(JSON pilot ERROR_VARIABLE noPilot GET "${release}" pilotExecutableSha256)
if(noPilot OR pilot STREQUAL "")
    string(JSON profile REMOVE "${profile}" pilotExecutableSha256)
else()
    resolve_digest("${pilot}" digest)
    string(JSON profile SET "${profile}" pilotExecutableSha256 "\"${digest}\"")
endif()

# The release list `key` as a JSON array, each entry turned into a JSON value by `resolver`; an
# absent list gives [].
function(resolve_release_list key resolver out)
    set(values "")
    string(JSON count ERROR_VARIABLE none LENGTH "${release}" ${key})
    if(none)
        set(count 0)
    endif()
    foreach(i RANGE ${count})
        if(i EQUAL count)
            break()
        endif()
        string(JSON entry GET "${release}" ${key} ${i})
        cmake_language(CALL ${resolver} "${entry}" value)
        list(APPEND values "${value}")
    endforeach()
    list(JOIN values ", " values)
    set(${out} "[${values}]" PARENT_SCOPE)
endfunction()

function(resolve_digest_value entry out)
    resolve_digest("${entry}" digest)
    set(${out} "\"${digest}\"" PARENT_SCOPE)
endfunction()

resolve_release_list(supportedExeSha256 resolve_digest_value digests)
string(JSON profile SET "${profile}" supportedExeSha256 "${digests}")
resolve_release_list(supportedExeBuilds resolve_build builds)
string(JSON profile SET "${profile}" supportedExeBuilds "${builds}")

# Digest of the translation catalog the loader carries (absent when no catalog is given).
if(DEFINED CATALOG AND NOT CATALOG STREQUAL "")
    file(SHA256 "${CATALOG}" digest)
    string(JSON profile SET "${profile}" translationCatalogSha256 "\"${digest}\"")
endif()

# Payloads: copied beside the profile; their sizes and digests go into `files`.
file(MAKE_DIRECTORY "${OUTPUT_DIR}/payload")
string(JSON count LENGTH "${profile}" files)
foreach(i RANGE ${count})
    if(i EQUAL count)
        break()
    endif()
    string(JSON payload ERROR_VARIABLE none GET "${profile}" files ${i} payload)
    if(none OR payload STREQUAL "")
        continue()
    endif()
    lookup("${PAYLOADS}" "${payload}" file)
    file(SIZE "${file}" bytes)
    file(SHA256 "${file}" digest)
    file(COPY_FILE "${file}" "${OUTPUT_DIR}/payload/${payload}")
    string(JSON profile SET "${profile}" files ${i} bytes ${bytes})
    string(JSON profile SET "${profile}" files ${i} sha256 "\"${digest}\"")
endforeach()

file(WRITE "${OUTPUT_DIR}/game.json" "${profile}")
