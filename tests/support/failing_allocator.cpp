/*
 * Replaces global new and delete so that a test can make one chosen allocation on its own thread
 * throw, and can count the blocks still held.
 */
#include "support/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {
// Zero or below: disarmed. Trivial thread-locals, so that reaching them never allocates.
thread_local long countdown = 0;
thread_local bool failed = false;
// Goes negative on a thread that frees more blocks than it allocated.
thread_local long live = 0;

void* allocate(std::size_t size) {
    // Armed with 2, the first call succeeds and the second throws, which also disarms it.
    if (countdown > 0 && --countdown == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would pass for exhausted memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    ++live;
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    --live;
    std::free(p);
}
}  // namespace

namespace rireruve::testing {
void failAllocation(long n) {
    failed = false;
    countdown = n;
}
// Leaves `failed` as it is, so the outcome can still be read after disarming.
void stopFailingAllocations() { countdown = 0; }
bool allocationFailed() { return failed; }
long liveAllocations() { return live; }
}  // namespace rireruve::testing

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
