# Reproducible Windows images: one commit gives the same bytes wherever and whenever it is built.
# scripts/check-reproducible proves it by building twice.

# Link time stamp of every image (PE file header and export directory). ld writes the current time
# unless SOURCE_DATE_EPOCH is set, so each link runs with it set. Ordinary builds use a fixed
# value; scripts/release passes the commit's time. The stand-in game builds, told apart by the
# loader through time stamp and image size, all share this stamp and differ in image size.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(dx_default_stamp "$ENV{SOURCE_DATE_EPOCH}")
else()
    set(dx_default_stamp 1700000000)
endif()
set(DORVEX_SOURCE_DATE_EPOCH "${dx_default_stamp}" CACHE STRING
    "Link time stamp of the Windows images, in seconds since 1970 (SOURCE_DATE_EPOCH)")
if(NOT DORVEX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$" OR DORVEX_SOURCE_DATE_EPOCH GREATER 4294967295)
    message(FATAL_ERROR "DORVEX_SOURCE_DATE_EPOCH must be a 32-bit number of seconds, not "
                        "'${DORVEX_SOURCE_DATE_EPOCH}'")
endif()

if(WIN32)
    foreach(lang C CXX)
        set(CMAKE_${lang}_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env
                                           "SOURCE_DATE_EPOCH=${DORVEX_SOURCE_DATE_EPOCH}")
    endforeach()
    # No build folder in the images (__FILE__, debug and macro paths): the later map wins, so the
    # build tree, usually inside the source tree, is named after it.
    add_compile_options(
        "$<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
        "$<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/>")
endif()
