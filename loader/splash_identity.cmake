# Writes the loader's splash identity resource (RCDATA 104, 36 bytes): the splash program's size as
# a 32-bit little-endian number, then its 32-byte SHA-256, as resource-script source.
#
#   cmake -DSPLASH=<built splash program> -DOUTPUT=<.rc file> -P splash_identity.cmake

# Resource-script dwords are stored little-endian: 4 bytes b0..b3 become 0xb3b2b1b0.
function(dword_of_bytes hex out)
    string(SUBSTRING "${hex}" 0 2 b0)
    string(SUBSTRING "${hex}" 2 2 b1)
    string(SUBSTRING "${hex}" 4 2 b2)
    string(SUBSTRING "${hex}" 6 2 b3)
    set(${out} "0x${b3}${b2}${b1}${b0}L" PARENT_SCOPE)
endfunction()

file(SIZE "${SPLASH}" size)
file(SHA256 "${SPLASH}" digest)
if(size EQUAL 0 OR size GREATER 4294967295)
    message(FATAL_ERROR "splash program size out of range: ${size}")
endif()
set(words "${size}L")
foreach(offset RANGE 0 56 8)
    string(SUBSTRING "${digest}" ${offset} 8 chunk)
    dword_of_bytes("${chunk}" word)
    string(APPEND words ", ${word}")
endforeach()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "104 RCDATA { ${words} }\n")
