// Reading structured values off the front of a fuzz input; an exhausted input reads as zeros.
#ifndef RIRERUVE_TESTS_FUZZ_INPUT_H
#define RIRERUVE_TESTS_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace rireruve::testing {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}

    bool empty() const { return left_ == 0; }

    std::uint8_t byte() {
        if (left_ == 0) return 0;
        --left_;
        return *p_++;
    }

    template <typename T>
    T value() {
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char& b : bytes) b = byte();
        T out;
        std::memcpy(&out, bytes, sizeof out);
        return out;
    }

    // A length byte, then that many bytes (fewer if the input runs out).
    std::string text() { return bytes(byte()); }

    std::string bytes(std::size_t n) {
        if (n > left_) n = left_;
        std::string out(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        left_ -= n;
        return out;
    }

    std::string rest() { return bytes(left_); }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

}  // namespace rireruve::testing

#endif
