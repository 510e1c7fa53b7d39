# Writes the code-check ranges of the speaker-label hook as C++ initialisers: two rows (Steam build,
# then Xbox build) of ten {start, end, {digest bytes}}, from the release data set's loader.json:
#   "speakerLabelCode": {"steam": [[start, end, digest], ...], "xbox": [...],
#                        "digests": "target:<cmake target>"}
# Offsets are numbers or "0x..." texts. A row without digest takes it from the target, a Windows
# program run here (through EMULATOR) that prints the SHA-256 of each "row start end" it is given
# (the default data set's stand-in hook module).
#
#   cmake -DRELEASE_JSON=<loader.json> [-DDIGESTS=<program> -DEMULATOR=<;-list>] -DOUTPUT=<.inc>
#         -P speaker_code_ranges.cmake

cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/sha256_digest_bytes.cmake")
file(READ "${RELEASE_JSON}" json)

set(builds steam xbox)
set(rows 0 2)
set(missing "")  # "row start end" triples whose digest the program computes
foreach(build_index RANGE 1)
    list(GET builds ${build_index} build)
    list(GET rows ${build_index} row)
    string(JSON count ERROR_VARIABLE error LENGTH "${json}" speakerLabelCode ${build})
    if(error OR NOT count EQUAL 10)
        message(FATAL_ERROR "${RELEASE_JSON}: speakerLabelCode.${build} must list 10 ranges")
    endif()
    foreach(i RANGE 9)
        string(JSON start GET "${json}" speakerLabelCode ${build} ${i} 0)
        string(JSON end GET "${json}" speakerLabelCode ${build} ${i} 1)
        math(EXPR start "${start}" OUTPUT_FORMAT HEXADECIMAL)
        math(EXPR end "${end}" OUTPUT_FORMAT HEXADECIMAL)
        math(EXPR length "${end} - ${start}")
        if(length LESS 0 OR length GREATER 1536)
            message(FATAL_ERROR "${RELEASE_JSON}: ${build} range ${i}: 0 to 1,536 bytes, not ${length}")
        endif()
        string(JSON digest ERROR_VARIABLE no_digest GET "${json}" speakerLabelCode ${build} ${i} 2)
        if(no_digest)
            set(digest "")
            list(APPEND missing ${row} ${start} ${end})
        endif()
        set(range_${build_index}_${i} "${start};${end};${digest}")
    endforeach()
endforeach()

if(missing)
    if(NOT DIGESTS)
        message(FATAL_ERROR "${RELEASE_JSON}: ranges without digest need speakerLabelCode.digests")
    endif()
    string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
    execute_process(COMMAND ${EMULATOR} "${DIGESTS}" ${missing}
                    OUTPUT_VARIABLE computed RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${DIGESTS} failed (${result})")
    endif()
    string(REGEX MATCHALL "[0-9a-f]+" computed "${computed}")
endif()

set(text "// Generated from ${RELEASE_JSON}; do not edit.\n")
set(next 0)
foreach(build_index RANGE 1)
    list(GET builds ${build_index} build)
    string(APPEND text "{\n")
    foreach(i RANGE 9)
        list(GET range_${build_index}_${i} 0 start)
        list(GET range_${build_index}_${i} 1 end)
        list(LENGTH range_${build_index}_${i} fields)
        set(digest "")
        if(fields EQUAL 3)
            list(GET range_${build_index}_${i} 2 digest)
        endif()
        if(digest STREQUAL "")
            list(GET computed ${next} digest)
            math(EXPR next "${next} + 1")
        endif()
        dx_sha256_digest_bytes("${RELEASE_JSON}: ${build} range ${i}" "${digest}" bytes)
        string(APPEND text "    {${start}, ${end}, {${bytes}}},\n")
    endforeach()
    string(APPEND text "},\n")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
