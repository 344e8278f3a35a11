// A global operator new that can be told to fail, for tests of what allocation failures do.
// Linked only into the test programs that use it.
#ifndef RIRERUVE_TESTS_FAILING_ALLOCATOR_H
#define RIRERUVE_TESTS_FAILING_ALLOCATOR_H

namespace rireruve::testing {

// The `n`-th C++ allocation from now on (1 is the next) throws std::bad_alloc, once.
void failAllocation(long n);
// No allocation fails any more.
void stopFailingAllocations();
// Whether the allocation armed by failAllocation has failed.
bool allocationFailed();

}  // namespace rireruve::testing

#endif
