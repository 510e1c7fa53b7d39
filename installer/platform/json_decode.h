// Decoding JSON documents into the installer's records.
//
// Keys are matched without regard to letter case, and keys a record does not define are ignored.
// For each field of a record, a key equal to the field's name wins; otherwise the first key, in
// document order, that equals it after lowerUtf8. Only the chosen key's value is decoded.
//
// JSON null leaves a field as it is (its default), except a list, which null empties, as [] does.
// A value of the wrong type fails with the field's path, for example
//     json: cannot unmarshal number into field "files[2].sha256" of type string
//     json: cannot unmarshal number 1.5 into field "size" of type uint64
// Integers must be written as integers (1.0 is refused) and fit the field's type.
//
// A record describes itself with one overload of decodeJson in its own namespace, found through
// argument-dependent lookup; declare it before it is used in another record's field list:
//
//     struct GameFile { std::string path; std::string sha256; uint64_t size = 0; };
//     Status decodeJson(const Json& value, GameFile& out, std::string_view path) {
//         return decodeObject(value, path, {field("path", out.path), field("sha256", out.sha256),
//                                           field("size", out.size)});
//     }
//
// Fields may be std::string, bool, any integer type, std::vector of any of these, and records.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "installer/platform/errors.h"

namespace dx {

// Objects keep their keys in document order, which the key matching relies on.
using Json = nlohmann::ordered_json;

// Parses a whole document (UTF-8, an optional byte order mark). Invalid JSON fails with a text
// that starts with "json: " and gives the parser's position and reason.
Result<Json> parseJson(std::string_view bytes);

// The path of a field inside a record at `parent` ("files[2]" + "sha256" gives "files[2].sha256")
// and of an element of a list at `parent` ("files" + 2 gives "files[2]"). The document itself has
// the empty path.
std::string jsonFieldPath(std::string_view parent, std::string_view name);
std::string jsonIndexPath(std::string_view parent, size_t index);

// The decoder's error: `value` ("number", "number 1.5", "array"...) does not fit `type` at `path`.
Error jsonTypeError(std::string_view value, std::string_view path, std::string_view type);

// The JSON kind of `value` as the error texts name it: "null", "bool", "number", "string",
// "array" or "object".
std::string_view jsonKind(const Json& value);

namespace json_detail {

// The type name an error text gives for a field of type T: "string", "bool", "int64",
// "uint32", "[]string"; records are "object".
template <class T>
struct TypeName {
    static std::string get() { return "object"; }
};
template <>
struct TypeName<std::string> {
    static std::string get() { return "string"; }
};
template <>
struct TypeName<bool> {
    static std::string get() { return "bool"; }
};
template <std::integral T>
requires(!std::same_as<T, bool>) struct TypeName<T> {
    static std::string get() {
        return (std::signed_integral<T> ? "int" : "uint") + std::to_string(8 * sizeof(T));
    }
};
template <class T>
struct TypeName<std::vector<T>> {
    static std::string get() { return "[]" + TypeName<T>::get(); }
};

}  // namespace json_detail

template <class T>
std::string jsonTypeName() {
    return json_detail::TypeName<T>::get();
}

// Decoders of the value types. Each leaves `out` untouched when `value` is null.
Status decodeJson(const Json& value, std::string& out, std::string_view path);
Status decodeJson(const Json& value, bool& out, std::string_view path);

template <std::integral T>
requires(!std::same_as<T, bool>) Status
    decodeJson(const Json& value, T& out, std::string_view path) {
    if (value.is_null())
        return {};
    if (!value.is_number())
        return fail(jsonTypeError(jsonKind(value), path, jsonTypeName<T>()));
    // Non-negative integers are stored unsigned, negative ones signed, the rest as floats.
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (std::in_range<T>(number)) {
            out = static_cast<T>(number);
            return {};
        }
    } else if (value.is_number_integer()) {
        const auto number = value.get<int64_t>();
        if (std::in_range<T>(number)) {
            out = static_cast<T>(number);
            return {};
        }
    }
    return fail(jsonTypeError("number " + value.dump(), path, jsonTypeName<T>()));
}

// A list: null and [] both give an empty list; otherwise its elements, each decoded in turn.
template <class T>
Status decodeJson(const Json& value, std::vector<T>& out, std::string_view path) {
    out.clear();
    if (value.is_null())
        return {};
    if (!value.is_array())
        return fail(jsonTypeError(jsonKind(value), path, jsonTypeName<std::vector<T>>()));
    out.resize(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (Status status = decodeJson(value[i], out[i], jsonIndexPath(path, i)); !status)
            return status;
    }
    return {};
}

// One field of a record: its name and where its value goes. Made by field(); it refers to the
// target, so it lives only as long as the decodeObject call it is given to.
class JsonField {
  public:
    using Decoder = Status (*)(const Json& value, void* target, std::string_view path);

    JsonField(std::string_view name, void* target, Decoder decoder)
        : name_(name), target_(target), decoder_(decoder) {}

    std::string_view name() const { return name_; }
    Status decode(const Json& value, std::string_view path) const {
        return decoder_(value, target_, path);
    }

  private:
    std::string_view name_;
    void* target_;
    Decoder decoder_;
};

template <class T>
JsonField field(std::string_view name, T& out) {
    return JsonField(name, &out, [](const Json& value, void* target, std::string_view path) {
        return decodeJson(value, *static_cast<T*>(target), path);
    });
}

// Decodes a record at `path` from `value`: null leaves every field as it is; anything but an
// object fails. Stops at the first field that fails.
Status decodeObject(const Json& value, std::string_view path,
                    std::initializer_list<JsonField> fields);

// parseJson, then decodeJson into `out`.
template <class T>
Status decodeJsonText(std::string_view bytes, T& out) {
    Result<Json> document = parseJson(bytes);
    if (!document)
        return fail(std::move(document.error()));
    return decodeJson(*document, out, std::string_view());
}

}  // namespace dx
