// Compiled by check_discarded_results.cmake once with each call of the table below left unused,
// which must not compile under -Werror, and once with DISCARDED unset, which must. Nothing runs.
#include <rireruve/ZEDezizeRarav.h>
#include <rireruve/owned.h>

void discard(const Bean& request);
void discard(const Bean& request) {
#if DISCARDED == 1
    ZEDezizeRarav::getQKCloseVpn();
#elif DISCARDED == 2
    ZEDezizeRarav::getQKOpenVPN("alice", "s3cret");
#elif DISCARDED == 3
    ZEDezizeRarav::sendMsg(&request);
#elif DISCARDED == 4
    ZEDezizeRarav::spliteString("a|b", "|");
#elif DISCARDED == 5
    rireruve::owned::getQKCloseVpn();
#elif DISCARDED == 6
    rireruve::owned::sendMsg(request);
#else
    // The same calls, each result used.
    delete ZEDezizeRarav::getQKCloseVpn();
    delete ZEDezizeRarav::getQKOpenVPN("alice", "s3cret");
    delete ZEDezizeRarav::sendMsg(&request);
    static_cast<void>(ZEDezizeRarav::spliteString("a|b", "|").size());
    const rireruve::owned::Reply closed = rireruve::owned::getQKCloseVpn();
    const rireruve::owned::Reply sent = rireruve::owned::sendMsg(request);
#endif
}
