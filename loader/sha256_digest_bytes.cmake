# SHA-256 digests of the release data as C++ initialisers, for the generators that read them
# (include() this file).
#
# dx_sha256_digest_bytes(<where> <digest> <out>): fails unless `digest` is 64 hexadecimal digits,
# and sets <out> to its bytes as "0x..,0x..,...,".
function(dx_sha256_digest_bytes where digest out)
    string(LENGTH "${digest}" digits)
    if(NOT digest MATCHES "^[0-9a-fA-F]+$" OR NOT digits EQUAL 64)
        message(FATAL_ERROR "${where}: a SHA-256 digest is 64 hexadecimal digits, not \"${digest}\"")
    endif()
    string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "0x\\1," bytes "${digest}")
    set(${out} "${bytes}" PARENT_SCOPE)
endfunction()
