// A global operator new that can be told to fail, for tests of what allocation failures do.
// Linked only into the test programs that use it.
//
// Both the failure and the count of live allocations belong to one thread: a stand-in service
// serving on its own threads in the same process neither takes the armed failure nor blurs the
// count of what the calling thread still holds.
#ifndef RIRERUVE_TESTS_FAILING_ALLOCATOR_H
#define RIRERUVE_TESTS_FAILING_ALLOCATOR_H

namespace rireruve::testing {

// The `n`-th C++ allocation from now on (1 is the next) on the calling thread throws
// std::bad_alloc, once.
void failAllocation(long n);
// No allocation fails any more.
void stopFailingAllocations();
// Whether the allocation armed by failAllocation has failed.
bool allocationFailed();
// C++ allocations made on the calling thread less those it released: compare the values before
// and after a call to see what it left behind.
long liveAllocations();

}  // namespace rireruve::testing

#endif
