// Any bytes as a reply text. setJson never crashes and only reads the text; what it makes of a
// text is stable (decoding it again changes nothing, the record's own request text decodes to the
// same fields); and whenever the channel would stop reading at a prefix because the bytes so far
// settle the reply, that prefix decodes exactly as the whole text does.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "record/reply_reader.h"
#include "standin/notation/distinct_records.h"
#include "support/bean_text.h"

using rireruve::testing::fieldsOf;

namespace {

std::string decoded(const std::string& text) {
    Bean bean = rireruve::standin::distinctRecords()[0];
    std::string copy = text;
    bean.setJson(copy.data());
    FUZZ_CHECK(copy == text, "setJson wrote into its text");
    return fieldsOf(bean);
}

bool endsAValue(char c) { return c == '}' || c == ']' || c == '"' || c == 'e' || c == 'l' || (c >= '0' && c <= '9'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Bean bean = rireruve::standin::distinctRecords()[0];
    std::string copy = text;
    bean.setJson(copy.data());
    const std::string whole = fieldsOf(bean);
    FUZZ_CHECK(whole == decoded(text), "two decodings of one text differ");

    Bean again = bean;
    copy = text;
    again.setJson(copy.data());
    FUZZ_CHECK(fieldsOf(again) == whole, "decoding the text a second time changed the record");

    Bean roundTrip(0);
    std::string request = bean.getJson();
    roundTrip.setJson(request.data());
    FUZZ_CHECK(fieldsOf(roundTrip) == whole, "the record's own text decodes otherwise: " + request);

    // The channel stops reading once the bytes received settle the reply.
    int prefixesTried = 0;
    for (std::size_t k = 1; k <= size && prefixesTried < 64; ++k) {
        if (k != size && k != size / 2 && !endsAValue(text[k - 1])) continue;
        ++prefixesTried;
        Bean channel = rireruve::standin::distinctRecords()[0];
        const bool settled = rireruve::record::decodeIfSettled(text.data(), k, channel);
        if (!settled) {
            FUZZ_CHECK(fieldsOf(channel) == fieldsOf(rireruve::standin::distinctRecords()[0]),
                       "an unsettled prefix changed the record");
            continue;
        }
        FUZZ_CHECK(fieldsOf(channel) == whole,
                   "settled at " + std::to_string(k) + " bytes, yet the rest changes the reply");
        Bean all = rireruve::standin::distinctRecords()[0];
        FUZZ_CHECK(rireruve::record::decodeIfSettled(text.data(), size, all), "settled prefix, unsettled text");
    }
    return 0;
}
