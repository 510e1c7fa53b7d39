# The product facts every deliverable states about itself — the patch and loader core versions, the
# game's title and executable, the patch's update key, the publisher — written once into the generated header
# common/product_facts.h from the game profile (games/<profile>/game.json) and the release data
# set (loader.json "coreVersion"). The installer and splash programs' version blocks, the loader's
# version block and log, the loader's test of its host process, and the splash program's titles,
# update request and user agent all read that header, so a new patch version is one edit of the
# profile.

# The profile folder this build carries; installer/profile/bundle.h names the same folder.
set(DORVEX_PROFILE "mw19")
set(dx_facts_profile "${CMAKE_SOURCE_DIR}/games/${DORVEX_PROFILE}/game.json")
set(dx_facts_release "${DORVEX_RELEASE_DIR}/loader.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dx_facts_profile}"
                                                               "${dx_facts_release}")

# `out` = the text of `key` in the JSON document `json` (named `file` in messages); the key must
# be present and non-empty.
function(dx_product_fact json file key out)
    string(JSON value ERROR_VARIABLE missing GET "${json}" ${key})
    if(missing OR value STREQUAL "")
        message(FATAL_ERROR "product facts: ${file} has no \"${key}\"")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# `version` ("v1.2.3" or "1.2.3", three or four numbers up to 65535) as the four numbers of a
# Windows version block: `out_numbers` "1, 2, 3, 0" and `out_text` "1.2.3.0".
function(dx_version_numbers version out_numbers out_text)
    if(NOT version MATCHES "^v?([0-9]+)\\.([0-9]+)\\.([0-9]+)(\\.([0-9]+))?$")
        message(FATAL_ERROR "product facts: \"${version}\" is not a version of the form v1.2.3")
    endif()
    set(parts ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5})
    list(LENGTH parts count)
    if(count EQUAL 3)
        list(APPEND parts 0)
    endif()
    foreach(part IN LISTS parts)
        if(part GREATER 65535)
            message(FATAL_ERROR "product facts: \"${version}\" has a number above 65535")
        endif()
    endforeach()
    list(JOIN parts ", " numbers)
    list(JOIN parts "." text)
    set(${out_numbers} "${numbers}" PARENT_SCOPE)
    set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# `text` as the inside of a C string literal.
function(dx_c_string text out)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${dx_facts_profile}" dx_profile_json)
file(READ "${dx_facts_release}" dx_release_json)
dx_product_fact("${dx_profile_json}" "${dx_facts_profile}" version dx_patch_version)
dx_product_fact("${dx_profile_json}" "${dx_facts_profile}" title dx_game_title)
dx_product_fact("${dx_profile_json}" "${dx_facts_profile}" executable dx_game_executable)
dx_product_fact("${dx_profile_json}" "${dx_facts_profile}" organization dx_company)
dx_product_fact("${dx_profile_json}" "${dx_facts_profile}" updateSlug dx_update_slug)
dx_product_fact("${dx_release_json}" "${dx_facts_release}" coreVersion dx_core_version)
dx_version_numbers("${dx_patch_version}" DX_PATCH_VERSION_NUMBERS DX_PATCH_FILE_VERSION)
dx_version_numbers("${dx_core_version}" DX_CORE_VERSION_NUMBERS dx_unused)
# The loader compares the name of its host process, not a path inside the game folder.
string(REGEX REPLACE "^.*[/\\\\]" "" dx_game_executable "${dx_game_executable}")
# The year of the build's source time stamp (the commit's in a release), not of the build's day.
# The variable is put back as it was: an empty SOURCE_DATE_EPOCH is an error for some compilers
# that configure steps run later (clang refuses it).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(dx_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${DORVEX_SOURCE_DATE_EPOCH}")
string(TIMESTAMP DX_COPYRIGHT_YEAR "%Y" UTC)
if(DEFINED dx_saved_epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${dx_saved_epoch}")
else()
    unset(ENV{SOURCE_DATE_EPOCH})
endif()

dx_c_string("${dx_patch_version}" DX_PATCH_VERSION)
dx_c_string("${dx_core_version}" DX_CORE_VERSION)
dx_c_string("${dx_game_title}" DX_GAME_TITLE)
dx_c_string("${dx_game_executable}" DX_GAME_EXECUTABLE)
dx_c_string("${dx_company}" DX_COMPANY)
dx_c_string("${dx_update_slug}" DX_UPDATE_SLUG)
set(DX_PROFILE_NAME "${DORVEX_PROFILE}")
configure_file("${CMAKE_SOURCE_DIR}/common/product_facts.h.in"
               "${CMAKE_BINARY_DIR}/generated/common/product_facts.h" @ONLY)

# The header's include folder, for every target that reads the facts.
add_library(dx_product_facts INTERFACE)
target_include_directories(dx_product_facts INTERFACE "${CMAKE_BINARY_DIR}/generated")
