#include "support/failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Zero or below: disarmed.
std::atomic<long> countdown{0};
std::atomic<bool> failed{false};

void* allocate(std::size_t size) {
    long left = countdown.load();
    while (left > 0 && !countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) {
        failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

namespace rireruve::testing {
void failAllocation(long n) {
    failed = false;
    countdown = n;
}
void stopFailingAllocations() { countdown = 0; }
bool allocationFailed() { return failed.load(); }
}  // namespace rireruve::testing

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
