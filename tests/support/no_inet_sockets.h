// A process that may not make an IPv4 socket, as an Android app without the INTERNET permission
// may not: a seccomp filter answers socket(AF_INET, ...) with EACCES, the errno such an app gets.
// Irreversible, and inherited by every process started after it: for a process of its own.
#ifndef RIRERUVE_TESTS_SUPPORT_NO_INET_SOCKETS_H
#define RIRERUVE_TESTS_SUPPORT_NO_INET_SOCKETS_H

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace rireruve::testing {

// "" once the calling thread, and what it starts from then on, may make no IPv4 socket; else why
// not (no seccomp, another machine's system calls under an emulator).
inline std::string forbidInetSockets() {
#if defined(__x86_64__)
    constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
    constexpr unsigned kArch = AUDIT_ARCH_ARM;
#else
    return "no seccomp filter written for this machine";
#endif
#if defined(__x86_64__) || defined(__aarch64__) || defined(__arm__)
    // The family is the first argument's low 32 bits, which stand first on these little-endian
    // machines.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return std::string("no_new_privs: ") + std::strerror(errno);
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        return std::string("no seccomp filter: ") + std::strerror(errno);
    }
    // An emulator may take the filter for its own machine's calls: see that it holds.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe >= 0) {
        ::close(probe);
        return "a seccomp filter that does not hold here (an emulator?)";
    }
    if (errno != EACCES) return std::string("socket failed otherwise: ") + std::strerror(errno);
    return "";
#endif
}

}  // namespace rireruve::testing

#endif
