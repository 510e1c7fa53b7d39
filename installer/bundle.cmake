# The files the installer carries inside itself, as Windows resources:
#   games/<profile>/game.json      the final profile, written into the build tree by make_profile.cmake
#   games/<profile>/payload/<name> the built loader and splash program, byte for byte
#   frontend/<path>                every file of installer/frontend/ (the page)
#   frontend/game.json             the page's copy of the final profile, written into the build tree
#                                  by tools/make_page_profile.py
# Resource 1 (RCDATA) is the index: one line per file, "<resource id> <path>"; each file is the
# RCDATA resource of that id. installer/profile/resource_bundle.h reads them back.

# The profile folder this build carries (DORVEX_PROFILE) is set with the product facts
# (cmake/DorvexProductFacts.cmake); installer/profile/bundle.h names the same folder (kProfileFolder).
set(DX_PROFILE_SOURCE "${CMAKE_SOURCE_DIR}/games/${DORVEX_PROFILE}/game.json")
set(DX_PROFILE_RELEASE "${DORVEX_RELEASE_DIR}/installer_profile.json")
set(DX_PROFILE_DIR "${CMAKE_BINARY_DIR}/games/${DORVEX_PROFILE}")
set(DX_PAGE_PROFILE "${CMAKE_CURRENT_BINARY_DIR}/frontend/game.json")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Built files the release data names as "target:<name>".
file(READ "${DX_PROFILE_RELEASE}" dx_release)
string(REGEX MATCHALL "\"target:[^\"]+\"" dx_release_targets "${dx_release}")
list(TRANSFORM dx_release_targets REPLACE "^\"target:(.*)\"$" "\\1")
list(REMOVE_DUPLICATES dx_release_targets)
set(dx_target_files "")
foreach(target IN LISTS dx_release_targets)
    list(APPEND dx_target_files "${target}=$<TARGET_FILE:${target}>")
endforeach()

set(dx_payloads "bink2w64.dll=$<TARGET_FILE:dorvex-loader>"
                "Dorvex-MW19-Splash.exe=$<TARGET_FILE:dorvex-splash>")
set(dx_profile_outputs "${DX_PROFILE_DIR}/game.json"
                       "${DX_PROFILE_DIR}/payload/bink2w64.dll"
                       "${DX_PROFILE_DIR}/payload/Dorvex-MW19-Splash.exe"
                       "${DX_PAGE_PROFILE}")
add_custom_command(
    OUTPUT ${dx_profile_outputs}
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${DX_PROFILE_SOURCE}" "-DRELEASE=${DX_PROFILE_RELEASE}"
            "-DOUTPUT_DIR=${DX_PROFILE_DIR}" "-DPAYLOADS=${dx_payloads}"
            "-DTARGET_FILES=${dx_target_files}" "-DWEBSITE=${DORVEX_WEBSITE}"
            "-DCATALOG=${DORVEX_TRANSLATION_CATALOG}"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/make_profile.cmake"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/frontend"
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tools/make_page_profile.py"
            "${DX_PROFILE_DIR}/game.json" "${DX_PAGE_PROFILE}"
    DEPENDS "${DX_PROFILE_SOURCE}" "${DX_PROFILE_RELEASE}"
            "${CMAKE_CURRENT_SOURCE_DIR}/make_profile.cmake"
            "${CMAKE_SOURCE_DIR}/tools/make_page_profile.py"
            "${DORVEX_TRANSLATION_CATALOG}" dx_translation_catalog
            dorvex-loader dorvex-splash ${dx_release_targets}
    COMMENT "Writing the game profile ${DORVEX_PROFILE} with its payloads"
    VERBATIM)
add_custom_target(dorvex-profile DEPENDS ${dx_profile_outputs})

# The resource script and its index.
set(dx_bundle_files "")
set(dx_bundle_paths "")
foreach(name game.json payload/bink2w64.dll payload/Dorvex-MW19-Splash.exe)
    list(APPEND dx_bundle_files "${DX_PROFILE_DIR}/${name}")
    list(APPEND dx_bundle_paths "games/${DORVEX_PROFILE}/${name}")
endforeach()
file(GLOB_RECURSE dx_frontend_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/frontend/*")
list(SORT dx_frontend_files)
foreach(file IN LISTS dx_frontend_files)
    file(RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}/frontend" "${file}")
    list(APPEND dx_bundle_files "${file}")
    list(APPEND dx_bundle_paths "frontend/${relative}")
endforeach()
list(APPEND dx_bundle_files "${DX_PAGE_PROFILE}")
list(APPEND dx_bundle_paths "frontend/game.json")

set(dx_index "")
set(dx_rc "1 RCDATA \"${CMAKE_CURRENT_BINARY_DIR}/bundle_index.txt\"\n")
set(dx_id 100)
foreach(file path IN ZIP_LISTS dx_bundle_files dx_bundle_paths)
    string(APPEND dx_index "${dx_id} ${path}\n")
    string(APPEND dx_rc "${dx_id} RCDATA \"${file}\"\n")
    math(EXPR dx_id "${dx_id} + 1")
endforeach()
# Rewritten only when changed, so a new configure run does not rebuild the installer.
set(dx_generated_names bundle_index.txt bundle.rc)
set(dx_generated_contents dx_index dx_rc)
foreach(name content IN ZIP_LISTS dx_generated_names dx_generated_contents)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${name}.new" "${${content}}")
    file(COPY_FILE "${CMAKE_CURRENT_BINARY_DIR}/${name}.new" "${CMAKE_CURRENT_BINARY_DIR}/${name}"
         ONLY_IF_DIFFERENT)
endforeach()
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/bundle.rc" PROPERTIES
    OBJECT_DEPENDS "${dx_bundle_files};${CMAKE_CURRENT_BINARY_DIR}/bundle_index.txt")
