/*
 * Turns JSON text into a document and copies its values into typed fields, reporting a mismatch
 * with the path of the value. decodeObject is the centre: it picks a key for each field and calls
 * that field's decoder, which may be a scalar overload here, a template in the header or another
 * record's decodeJson that comes back to decodeObject. The path grows by one name or index at each
 * level, so the innermost error already carries its full position.
 */
#include "installer/platform/json_decode.h"

#include "common/utf.h"

namespace dx {

Result<Json> parseJson(std::string_view bytes) {
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& e) {
        // The library's texts start with an identifier such as "[json.exception.parse_error.101] ";
        // the position and reason after it are what a reader needs.
        std::string_view reason = e.what();
        // Cuts through the bracket and the space after it; a text without that prefix is kept
        // whole.
        if (reason.starts_with('[')) {
            if (size_t end = reason.find("] "); end != std::string_view::npos)
                reason.remove_prefix(end + 2);
        }
        return fail(errorf("json: %s", reason));
    }
}

std::string jsonFieldPath(std::string_view parent, std::string_view name) {
    // A field of the document itself gets no leading dot: "size", not ".size".
    if (parent.empty())
        return std::string(name);
    std::string path(parent);
    path += '.';
    path += name;
    return path;
}

std::string jsonIndexPath(std::string_view parent, size_t index) {
    std::string path(parent);
    path += '[';
    path += std::to_string(index);
    path += ']';
    return path;
}

// An empty path means the document itself, so the text then names no field.
Error jsonTypeError(std::string_view value, std::string_view path, std::string_view type) {
    if (path.empty())
        return errorf("json: cannot unmarshal %s into value of type %s", value, type);
    return errorf("json: cannot unmarshal %s into field %q of type %s", value, path, type);
}

std::string_view jsonKind(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "number";
        case Json::value_t::string:
            return "string";
        case Json::value_t::array:
            return "array";
        case Json::value_t::object:
            return "object";
        case Json::value_t::binary:
            return "binary";
        case Json::value_t::discarded:
            break;
    }
    return "discarded";
}

Status decodeJson(const Json& value, std::string& out, std::string_view path) {
    if (value.is_null())
        return {};
    if (!value.is_string())
        return fail(jsonTypeError(jsonKind(value), path, "string"));
    out = value.get_ref<const std::string&>();
    return {};
}

Status decodeJson(const Json& value, bool& out, std::string_view path) {
    if (value.is_null())
        return {};
    if (!value.is_boolean())
        return fail(jsonTypeError(jsonKind(value), path, "bool"));
    out = value.get<bool>();
    return {};
}

Status decodeObject(const Json& value, std::string_view path,
                    std::initializer_list<JsonField> fields) {
    if (value.is_null())
        return {};
    if (!value.is_object())
        return fail(jsonTypeError(jsonKind(value), path, "object"));

    // Folded once per key rather than once per key and field.
    std::vector<std::string> foldedKeys;
    // Holds one entry per key in the order of items(); the loop below relies on `index` matching
    // that order.
    foldedKeys.reserve(value.size());
    for (const auto& item : value.items())
        foldedKeys.push_back(lowerUtf8(item.key()));

    for (const JsonField& field : fields) {
        const std::string foldedName = lowerUtf8(field.name());
        const Json* chosen = nullptr;
        size_t index = 0;
        for (const auto& item : value.items()) {
            if (item.key() == field.name()) {
                chosen = &item.value();
                break;
            }
            // Keeps the first match that differs only in case, but goes on looking, since an exact
            // key further on still wins. For the field "size", the keys "Size", "SIZE" choose
            // "Size"; with "size" after them, that one is chosen.
            if (chosen == nullptr && foldedKeys[index] == foldedName)
                chosen = &item.value();
            ++index;
        }
        // A missing key is not an error: the field keeps the value it had.
        if (chosen == nullptr)
            continue;
        // Fields decoded before a failing one keep their new values, so after an error the record
        // may be partly filled.
        if (Status status = field.decode(*chosen, jsonFieldPath(path, field.name())); !status)
            return status;
    }
    return {};
}

}  // namespace dx
