# Compiler settings shared by every target of ours.

set(DORVEX_WARNINGS
    -Wall -Wextra -Wpedantic -Werror
    # GetProcAddress results are cast to the real function type; GCC flags every such cast.
    -Wno-cast-function-type
    # GCC 12 reports impossible overlaps inside libstdc++'s own string code (GCC bug 105329).
    -Wno-restrict)

set(DORVEX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                           -fno-omit-frame-pointer)

function(dorvex_target_defaults target)
    target_compile_options(${target} PRIVATE ${DORVEX_WARNINGS})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
    if(WIN32)
        target_compile_definitions(${target} PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
                                                     _WIN32_WINNT=0x0A00 WINVER=0x0A00)
    elseif(DORVEX_SANITIZE)
        target_compile_options(${target} PRIVATE ${DORVEX_SANITIZER_FLAGS})
        target_link_options(${target} PRIVATE ${DORVEX_SANITIZER_FLAGS})
    endif()
endfunction()

# A deliverable: built into the dist folder under its product file name.
function(dorvex_deliverable target output_name)
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME "${output_name}"
        PREFIX ""
        RUNTIME_OUTPUT_DIRECTORY "${DORVEX_DIST_DIR}"
        LIBRARY_OUTPUT_DIRECTORY "${DORVEX_DIST_DIR}")
    # Shipped without symbols.
    target_link_options(${target} PRIVATE -s)
    dorvex_sign_after_link(${target})
endfunction()
