# Header-form texts of the release data as C++ initialisers, for the generators that read them
# (include() this file).
#
# dx_release_key(<where> <key>): fails unless `key` is printable ASCII without quotes or
# backslashes (it is written into C++ as it is).
# dx_header_form_text(<where> <key> <hex> <out>): checks the key and that `hex` holds the bytes of a
# header form in hexadecimal (at least 4 bytes, the first 0x80 to 0xBF), and sets <out> to
# {"<key>", "<bytes>", <length>}.
function(dx_release_key where key)
    if(NOT key MATCHES "^[ -~]+$" OR key MATCHES "[\"\\\\]")
        message(FATAL_ERROR "${where}: key must be printable ASCII without quotes or backslashes")
    endif()
endfunction()

function(dx_header_form_text where key hex out)
    dx_release_key("${where}" "${key}")
    string(LENGTH "${hex}" digits)
    math(EXPR odd "${digits} % 2")
    if(odd OR NOT hex MATCHES "^[0-9a-fA-F]+$" OR digits LESS 8)
        message(FATAL_ERROR "${where} (${key}): bytes must be at least 4 bytes in hexadecimal")
    endif()
    if(NOT hex MATCHES "^[89aAbB]")
        message(FATAL_ERROR "${where} (${key}): a header form begins with a byte 0x80 to 0xBF")
    endif()
    string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "\"\\\\x\\1\" " escaped "${hex}")
    math(EXPR length "${digits} / 2")
    set(${out} "{\"${key}\", ${escaped}, ${length}}" PARENT_SCOPE)
endfunction()
