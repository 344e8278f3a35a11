// A reply as the channel receives it: in pieces of the sizes the fuzzer chooses, into a buffer of
// exactly the reply's size (so that ASan sees any read past the bytes received). Whatever the
// pieces, readReply gives what setJson gives on the text up to its first zero byte; it asks for
// no byte once the bytes in hand settle the reply, and asks no more after a receive brought
// nothing.
//
// Input: a byte k (taken mod 16) and k piece sizes of one byte each (size + 1; the last repeats),
// a byte choosing the search (odd: the plain one), then the reply's bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "record/reply_reader.h"
#include "standin/notation/distinct_records.h"
#include "support/bean_text.h"

using rireruve::testing::fieldsOf;

namespace {

class Pieces final : public rireruve::record::ReplyStream {
public:
    Pieces(const std::string& text, std::vector<std::size_t> sizes)
        : text_(text), sizes_(std::move(sizes)), buffer_(new char[text.size()]) {}

    const char* buffer() const { return buffer_.get(); }
    std::size_t inHandAtLastAsk() const { return inHandAtLastAsk_; }
    std::size_t emptyAnswers() const { return emptyAnswers_; }

    std::size_t receiveMore() override {
        inHandAtLastAsk_ = delivered_;
        const std::size_t n = std::min(sizes_[std::min(next_++, sizes_.size() - 1)], text_.size() - delivered_);
        std::memcpy(buffer_.get() + delivered_, text_.data() + delivered_, n);
        delivered_ += n;
        if (n == 0) ++emptyAnswers_;
        return n;
    }

private:
    const std::string& text_;
    const std::vector<std::size_t> sizes_;
    const std::unique_ptr<char[]> buffer_;
    std::size_t delivered_ = 0;
    std::size_t next_ = 0;
    std::size_t inHandAtLastAsk_ = 0;
    std::size_t emptyAnswers_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rireruve::testing::FuzzInput input(data, size);
    std::vector<std::size_t> sizes(input.byte() % 16);
    for (std::size_t& piece : sizes) piece = std::size_t{input.byte()} + 1;
    if (sizes.empty()) sizes.push_back(4096);
    const auto search =
        input.byte() % 2 != 0 ? rireruve::record::ByteSearch::plain : rireruve::record::ByteSearch::native;
    const std::string text = input.rest();

    Pieces stream(text, sizes);
    Bean received = rireruve::standin::distinctRecords()[0];
    rireruve::record::readReply(stream.buffer(), text.size(), stream, received, search);

    Bean expected = rireruve::standin::distinctRecords()[0];
    std::string untilZero(text.c_str());
    expected.setJson(untilZero.data());
    FUZZ_CHECK(fieldsOf(received) == fieldsOf(expected),
               "received in pieces: " + fieldsOf(received) + "\nsetJson: " + fieldsOf(expected));
    FUZZ_CHECK(stream.emptyAnswers() <= 1, "asked again after a receive brought nothing");
    // Every ask came while the bytes in hand left the reply unsettled; settling only grows with
    // the bytes, so the last ask says it for all of them.
    Bean scratch(0);
    FUZZ_CHECK(!rireruve::record::decodeIfSettled(text.data(), stream.inHandAtLastAsk(), scratch, search),
               "asked for more after " + std::to_string(stream.inHandAtLastAsk()) + " bytes settled the reply");
    return 0;
}
