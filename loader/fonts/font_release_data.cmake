# Turns the font thread's release data in loader.json into C++ initialisers.
#   cmake -DRELEASE_JSON=<loader.json> -DSOURCE_ROOT=<source tree> [-DDIGESTS=<file.inc>]
#         [-DTEXTS=<file.inc>] -P font_release_data.cmake
#
# DIGESTS receives one initialiser per entry of `gameFontDigests` (slot 0, then slot 1): the
# SHA-256 of the game's own font file, given as 64 hex digits or as "file:<path in the source
# tree>" for the digest of that file (the default set's stand-in fonts); "std::nullopt" for a slot
# the set gives no digest.
# TEXTS receives {"key", "<bytes>", length} per entry of `earlyMenuEntryTexts`: the header-form
# text the Steam build shows at an early main-menu entry, in hexadecimal.

cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../header_form_text.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../sha256_digest_bytes.cmake")
file(READ "${RELEASE_JSON}" json)
get_filename_component(release_set "${RELEASE_JSON}" DIRECTORY)
get_filename_component(release_set "${release_set}" NAME)
set(banner "// Generated from release/${release_set}/loader.json; do not edit.\n")

if(DIGESTS)
    set(text "${banner}")
    string(JSON count ERROR_VARIABLE missing LENGTH "${json}" gameFontDigests)
    if(missing)
        set(count 0)
    elseif(count GREATER 2)
        message(FATAL_ERROR "${RELEASE_JSON}: gameFontDigests lists more than 2 fonts")
    endif()
    foreach(slot RANGE 0 1)
        if(slot GREATER_EQUAL count)
            string(APPEND text "std::nullopt,\n")
            continue()
        endif()
        string(JSON entry GET "${json}" gameFontDigests ${slot})
        if(entry MATCHES "^file:(.+)$")
            set(file "${SOURCE_ROOT}/${CMAKE_MATCH_1}")
            if(NOT EXISTS "${file}")
                message(FATAL_ERROR "${RELEASE_JSON}: gameFontDigests ${slot}: no file ${file}")
            endif()
            file(SHA256 "${file}" entry)
        endif()
        dx_sha256_digest_bytes("${RELEASE_JSON}: gameFontDigests ${slot} (or file:<path>)"
                               "${entry}" bytes)
        string(APPEND text "Sha256Digest{${bytes}},\n")
    endforeach()
    file(WRITE "${DIGESTS}" "${text}")
endif()

if(TEXTS)
    set(text "${banner}")
    string(JSON count ERROR_VARIABLE missing LENGTH "${json}" earlyMenuEntryTexts)
    if(missing)
        set(count 0)
    endif()
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
            string(JSON key GET "${json}" earlyMenuEntryTexts ${i} key)
            string(JSON hex GET "${json}" earlyMenuEntryTexts ${i} bytes)
            if(hex MATCHES "^(..)*00")
                message(FATAL_ERROR "${RELEASE_JSON}: earlyMenuEntryTexts ${i} (${key}): a zero byte inside the text; the bytes stop before its zero byte")
            endif()
            dx_header_form_text("${RELEASE_JSON}: earlyMenuEntryTexts ${i}" "${key}" "${hex}" entry)
            string(APPEND text "${entry},\n")
        endforeach()
    endif()
    file(WRITE "${TEXTS}" "${text}")
endif()
