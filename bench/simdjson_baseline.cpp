/*
 * Walks the root object once, in text order, handing each member to fillField, which picks a
 * MemberValue reader by key. Each simdjson get returns an error code that is true on failure,
 * hence the negated tests around assignments. A failure while walking returns false with earlier
 * members already stored in the record.
 */
#include "simdjson_baseline.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "record_fields.h"

namespace rireruve::bench {

namespace {

using simdjson::ondemand::json_type;

struct MemberValue {
    simdjson::ondemand::value v;

    void readType(std::int64_t& out) {
        json_type kind;
        if (v.type().get(kind)) return;
        if (kind == json_type::boolean) {
            bool b;
            if (!v.get_bool().get(b)) out = b ? 1 : 0;
        } else if (kind == json_type::number) {
            std::int64_t integer;
            double real;
            if (!v.get_int64().get(integer)) {
                out = integer;
            } else if (!v.get_double().get(real) && real > -9223372036854775808.0 && real < 9223372036854775808.0) {
                // The strict bounds keep this cast defined, as 2^63 does not fit; 2.9 becomes 2,
                // while 1e30 leaves the field alone.
                out = static_cast<std::int64_t>(real);
            }
        }
    }
    void readText(std::string& out) {
        std::string_view text;
        if (!v.get_string().get(text)) out.assign(text.substr(0, text.find('\0')));
    }
    void readFlag(bool& out) {
        bool flag;
        if (!v.get_bool().get(flag)) out = flag;
    }
    void readInt32(std::int32_t& out) {
        // Read wide, then range-checked, so 2147483648 leaves the field unchanged instead of
        // wrapping negative.
        std::int64_t integer;
        if (!v.get_int64().get(integer) && integer >= std::numeric_limits<std::int32_t>::min() &&
            integer <= std::numeric_limits<std::int32_t>::max()) {
            out = static_cast<std::int32_t>(integer);
        }
    }
};

}  // namespace

bool simdjsonFill(simdjson::ondemand::parser& parser, const simdjson::padded_string& text, Bean& record) {
    simdjson::ondemand::document document;
    simdjson::ondemand::object object;
    if (parser.iterate(text).get(document) || document.get_object().get(object)) return false;
    for (auto member : object) {
        simdjson::ondemand::field field;
        if (std::move(member).get(field)) return false;
        // The raw key, compared without unescaping: the replies' keys hold no escapes.
        const simdjson::ondemand::raw_json_string key = field.key();
        MemberValue value{field.value()};
        fillField(
            record, [&key](const char* name) { return key == name; }, value);
    }
    return true;
}

}  // namespace rireruve::bench
