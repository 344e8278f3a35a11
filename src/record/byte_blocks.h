// Where a run of plain bytes inside a reply string ends, found a block of bytes at a time: at the
// first '"', '\\' or NUL. Three searches with one shape: SSE2 (every x86-64 and Android x86 CPU has
// it), NEON (every arm64 CPU, and 32-bit ARM where the compiler may use it), and plain C++ on
// 64-bit words for everything else. The reader picks the machine's own unless told otherwise,
// which only the tests do, so that both searches run on every machine.
//
// Each search has kWidth, stops(p) (non-zero when one of the kWidth bytes at p ends a run, with
// kBitsPerByte bits of the mask for each byte, the first byte lowest), quotes(p) (the same mask
// for the quotes alone) and firstStop(stops) (the first stop's index). p must have kWidth
// readable bytes.
#ifndef RIRERUVE_RECORD_BYTE_BLOCKS_H
#define RIRERUVE_RECORD_BYTE_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace rireruve::record::blocks {

// The eight bytes at p as one word, the first byte in the lowest bits whatever the machine's byte
// order.
inline std::uint64_t loadWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// Eight bytes in a word, each tested on its own: no carry crosses from one byte into the next,
// so every byte's verdict is exact, and byte order only decides which end of the word comes
// first.
struct Plain {
    static constexpr std::size_t kWidth = 8;
    static constexpr std::size_t kBitsPerByte = 8;

    static std::uint64_t stops(const char* p) {
        const std::uint64_t word = loadWord(p);
        return ~(nonZero(word) & nonZero(word ^ (kEach * '"')) & nonZero(word ^ (kEach * '\\'))) & ~kLow7;
    }
    static std::uint64_t quotes(const char* p) { return ~nonZero(loadWord(p) ^ (kEach * '"')) & ~kLow7; }
    static std::size_t firstStop(std::uint64_t stops) { return static_cast<std::size_t>(__builtin_ctzll(stops)) / 8; }

private:
    static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    static constexpr std::uint64_t kEach = 0x0101010101010101ull;

    // The top bit of each byte set where that byte of v is not zero.
    static std::uint64_t nonZero(std::uint64_t v) { return ((v & kLow7) + kLow7) | v; }
};

#if defined(__SSE2__)

struct Sse2 {
    static constexpr std::size_t kWidth = 16;
    static constexpr std::size_t kBitsPerByte = 1;

    static unsigned stops(const char* p) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
        const __m128i backslash = _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'));
        const __m128i nul = _mm_cmpeq_epi8(block, _mm_setzero_si128());
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), nul)));
    }
    static unsigned quotes(const char* p) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('"'))));
    }
    static std::size_t firstStop(unsigned stops) { return static_cast<std::size_t>(__builtin_ctz(stops)); }
};
using Native = Sse2;

#elif defined(__ARM_NEON)

struct Neon {
    static constexpr std::size_t kWidth = 16;
    static constexpr std::size_t kBitsPerByte = 4;

    static std::uint64_t stops(const char* p) {
        const uint8x16_t block = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
        const uint8x16_t quote = vceqq_u8(block, vdupq_n_u8('"'));
        const uint8x16_t backslash = vceqq_u8(block, vdupq_n_u8('\\'));
        const uint8x16_t nul = vceqq_u8(block, vdupq_n_u8(0));
        return mask(vorrq_u8(vorrq_u8(quote, backslash), nul));
    }
    static std::uint64_t quotes(const char* p) {
        return mask(vceqq_u8(vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)), vdupq_n_u8('"')));
    }
    // NEON has no byte mask like SSE2's movemask; narrowing each 16-bit lane by four bits keeps
    // four bits of each byte's verdict, which makes a 64-bit mask.
    static std::uint64_t mask(uint8x16_t hits) {
        const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(hits), 4);
        return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
    }
    static std::size_t firstStop(std::uint64_t stops) { return static_cast<std::size_t>(__builtin_ctzll(stops)) / 4; }
};
using Native = Neon;

#else

using Native = Plain;

#endif

}  // namespace rireruve::record::blocks

#endif
