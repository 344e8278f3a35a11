// The native interface: one static method per operation of the local VPN and proxy service.
//
// Every operation is one JSON request over a one-shot TCP connection to 127.0.0.1, at the port
// named in /mnt/sdcard/shell_port (12333 when that file is missing). Calls block on the caller's
// thread until the service answers or closes the connection; calls on different threads do not
// interfere. When the service cannot be reached, or answers with nothing usable, the reply is the
// default reply: `type` 0, empty texts, `flag` false, the four integers -1.
//
// Every call that returns a record hands it to the caller, who deletes it; a result left unused
// is a leak, hence [[nodiscard]] (which changes no symbol's name). <rireruve/owned.h> has each request as a function
// returning a std::unique_ptr<Bean>, for code that never writes `delete`.
#ifndef RIRERUVE_ZEDEZIZERARAV_H
#define RIRERUVE_ZEDEZIZERARAV_H

#include <cstddef>
#include <string>
#include <vector>

#include "rireruve/Bean.h"
#include "rireruve/abi.h"
#include "rireruve/export.h"
#include "rireruve/null_literal.h"

class RIRERUVE_API ZEDezizeRarav {
public:
    ZEDezizeRarav() = delete;

    // ---- The exchange -------------------------------------------------------------------------

    // The service's port as the port file states it (leading blanks, an optional sign, then
    // digits; out-of-range values saturate at the int limits); 12333 when the file is missing or
    // this process may not read it (EACCES, EPERM: an app without storage rights, whose service
    // may then be on the default port). 0 when the file names no port: it does not begin with a
    // number, it is no regular file (a directory, a device, a pipe), opening or reading it fails
    // otherwise (out of descriptors, an I/O error, interruptions every time), it changed during
    // each of four readings, or its digits run up to the 1024th byte of a longer file.
    static RIRERUVE_ABI int readRogPort();

    // Sends `request` (only read, never kept) and returns a new reply record that the caller
    // deletes; never null. Only ports 1 to 65535 are contacted. Throws std::invalid_argument for
    // a null request, std::bad_alloc when memory runs out; every other failure is the default reply.
    [[nodiscard]] static RIRERUVE_ABI Bean* sendMsg(const Bean* request);
    // The first form of the call, kept for the programs built against it.
    [[nodiscard]] static RIRERUVE_ABI Bean* sendMsg(Bean* request);
    // nullptr, 0 and NULL, as for Bean::setJson. They only throw, so they return nothing to keep.
    static RIRERUVE_ABI Bean* sendMsg(std::nullptr_t) { return sendMsg(static_cast<const Bean*>(nullptr)); }
    template <typename NullLiteral, rireruve::detail::IfNullLiteral<NullLiteral> = 0>
    static RIRERUVE_ABI Bean* sendMsg(NullLiteral) {
        return sendMsg(static_cast<const Bean*>(nullptr));
    }

    // ---- VPN and proxy operations -------------------------------------------------------------
    // Each sends one request of its type code with its texts in msg1..msg4 (in parameter order)
    // and its integer in x; every other field goes out at its default. The caller owns and
    // deletes the returned reply record, which is never null.

    [[nodiscard]] static RIRERUVE_ABI Bean* getRUZIZVersions();                                   // 0x8001
    [[nodiscard]] static RIRERUVE_ABI Bean* getRUZIZ(std::string msg1, std::string msg2, int x);  // 0x8002
    [[nodiscard]] static RIRERUVE_ABI Bean* getQKOpenVPN(std::string msg1, std::string msg2);     // 0x8003
    [[nodiscard]] static RIRERUVE_ABI Bean* getQKChangeLink(std::string msg1, std::string msg2,
                                                            std::string msg3);  // 0x8004
    [[nodiscard]] static RIRERUVE_ABI Bean* getQKChangeISP(std::string msg1, std::string msg2,
                                                           std::string msg3);                  // 0x8005
    [[nodiscard]] static RIRERUVE_ABI Bean* getQKBalance(std::string msg1, std::string msg2);  // 0x8006
    [[nodiscard]] static RIRERUVE_ABI Bean* getQKAddNote(std::string msg1, std::string msg2, std::string msg3,
                                                         std::string msg4);  // 0x8007
    [[nodiscard]] static RIRERUVE_ABI Bean* getQKUnbind(std::string msg1, std::string msg2,
                                                        std::string msg3);  // 0x8008
    [[nodiscard]] static RIRERUVE_ABI Bean* getQKCloseVpn();                // 0x8009
    [[nodiscard]] static RIRERUVE_ABI Bean* getRUZIZStatus();               // 0x800a
    [[nodiscard]] static RIRERUVE_ABI Bean* getQKchangeDynamicIP();         // 0x800b
    // `addresses` is a list text, its items separated by "|"; it is sent unchanged.
    [[nodiscard]] static RIRERUVE_ABI Bean* getQKBypassAddrs(std::string addresses);  // 0x800c
    [[nodiscard]] static RIRERUVE_ABI Bean* setProxySwitch(int value);                // 0x800d
    // `apps` is a list text, each item followed by "|"; it is sent unchanged.
    [[nodiscard]] static RIRERUVE_ABI Bean* setProxyApps(std::string apps);  // 0x800e

    // ---- Host requests ------------------------------------------------------------------------

    // Asks the service to run `command` as superuser (0x2000a, command in msg1) and returns a
    // copy of the reply's msg1; the empty text when the service cannot be reached. Throws
    // std::invalid_argument (a std::logic_error) for a null command, before anything is sent.
    static RIRERUVE_ABI std::string runSuCmd(const char* command);
    // The first form of the call, kept for the programs built against it; the text is only read.
    static RIRERUVE_ABI std::string runSuCmd(char* command);
    // nullptr, 0 and NULL, as for Bean::setJson.
    static RIRERUVE_ABI std::string runSuCmd(std::nullptr_t) { return runSuCmd(static_cast<const char*>(nullptr)); }
    template <typename NullLiteral, rireruve::detail::IfNullLiteral<NullLiteral> = 0>
    static RIRERUVE_ABI std::string runSuCmd(NullLiteral) {
        return runSuCmd(static_cast<const char*>(nullptr));
    }

    // Asks the service to show `text` as a toast (0x800, text in msg1, `value` in width) and reads
    // nothing of the reply. Throws std::invalid_argument (a std::logic_error) for a null text,
    // before anything is sent.
    static RIRERUVE_ABI void toast(const char* text, int value);

    // ---- Splitting ----------------------------------------------------------------------------

    // The tokens of `text` between runs of any of the characters in `delimiters`, in order, none
    // empty; with an empty delimiter set the whole text is one token. Reentrant: it neither uses
    // nor disturbs the position of the standard strtok. A null text or delimiter set yields the
    // empty vector. `text` is only read.
    [[nodiscard]] static RIRERUVE_ABI std::vector<std::string> spliteString(const char* text, const char* delimiters);
};

#endif
