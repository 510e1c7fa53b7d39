// libFuzzer target: the JSON decoder on a record with every kind of field it supports (texts,
// booleans, integers of each width and sign, lists, nested records, a list of records). Errors are
// the decoder's own texts; a record that decodes decodes the same from its document written out
// again, and integers land only when they fit.
#include <cstdint>
#include <string>
#include <vector>

#include "installer/platform/json_decode.h"
#include "tests/fuzz/fuzz_support.h"

namespace dx {
namespace {

struct Inner {
    std::string text;
    int8_t small = 0;
    std::vector<uint16_t> numbers;
    bool operator==(const Inner&) const = default;
};

struct Record {
    std::string text;
    bool flag = false;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    uint8_t u8 = 0;
    std::vector<std::string> list;
    Inner inner;
    std::vector<Inner> inners;
    bool operator==(const Record&) const = default;
};

Status decodeJson(const Json& value, Inner& out, std::string_view path) {
    return decodeObject(
        value, path,
        {field("text", out.text), field("small", out.small), field("numbers", out.numbers)});
}

Status decodeJson(const Json& value, Record& out, std::string_view path) {
    return decodeObject(
        value, path,
        {field("text", out.text), field("flag", out.flag), field("i32", out.i32),
         field("u32", out.u32), field("i64", out.i64), field("u64", out.u64), field("u8", out.u8),
         field("list", out.list), field("inner", out.inner), field("inners", out.inners)});
}

}  // namespace
}  // namespace dx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = dx::fuzz::text(data, size);
    dx::Record record;
    const dx::Status status = dx::decodeJsonText(bytes, record);
    if (!status) {
        DX_FUZZ_CHECK(status.error().text().starts_with("json: "));
        return 0;
    }
    const dx::Result<dx::Json> document = dx::parseJson(bytes);
    DX_FUZZ_CHECK(document.has_value());
    const std::string written = document->dump();
    const dx::Result<dx::Json> reread = dx::parseJson(written);
    DX_FUZZ_CHECK(reread.has_value() && *reread == *document);
    dx::Record again;
    DX_FUZZ_CHECK(dx::decodeJsonText(written, again).has_value());
    DX_FUZZ_CHECK(again == record);
    return 0;
}
