// The one place that retries a system call a signal interrupted, so that no caller repeats the loop.
#ifndef RIRERUVE_EXCHANGE_EINTR_RETRY_H
#define RIRERUVE_EXCHANGE_EINTR_RETRY_H

#include <cerrno>

namespace rireruve::exchange {

// Makes the call that `call` wraps until it ends other than by an interruption (a negative result
// with EINTR) and returns that result. Not for connect or close, whose interruptions mean something
// else (socket_io.cpp).
template <typename Call>
auto retryOnEintr(Call call) noexcept -> decltype(call()) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// As retryOnEintr, but makes the call at most `tries` times and then returns the last result, still
// an interruption: a FUSE daemon may answer every call on its files with EINTR, and a caller that
// retried for ever would spin at full processor.
template <typename Call>
auto retryOnEintrAtMost(int tries, Call call) noexcept -> decltype(call()) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR && --tries > 0);
    return result;
}

}  // namespace rireruve::exchange

#endif
