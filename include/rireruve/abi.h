// The standard library a program is compiled with, in the name of every method of the C++ API.
//
// A Bean holds std::string fields, so a program and the library must share one standard library
// and one string layout. The methods whose parameters or results name std::string already differ
// between libc++ and libstdc++, but the others (getQKCloseVpn(), setProxySwitch(int), ...) would
// link across and hand over a Bean of the wrong layout. Tagged, each name states the standard
// library, and a mismatched program fails to link, naming the tag it wanted:
// "undefined reference to `ZEDezizeRarav::getQKCloseVpn[abi:stdlib_libcxx]()'".
//
// An Android build keeps the names untagged: the device's library has always exported them so,
// its only standard library is the NDK's libc++, whose strings (std::__ndk1) already name it.
#ifndef RIRERUVE_ABI_H
#define RIRERUVE_ABI_H

// Any header of the standard library defines its identifying macros.
#include <cstddef>

#if defined(__ANDROID__)
#define RIRERUVE_ABI
#elif defined(_LIBCPP_VERSION)
#define RIRERUVE_ABI __attribute__((abi_tag("stdlib_libcxx")))
#elif defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
#define RIRERUVE_ABI __attribute__((abi_tag("stdlib_libstdcxx")))
#elif defined(__GLIBCXX__)
// -D_GLIBCXX_USE_CXX11_ABI=0: libstdc++'s older, reference-counted string.
#define RIRERUVE_ABI __attribute__((abi_tag("stdlib_libstdcxx_cow_string")))
#else
#error "rireruve's C++ API is built with libstdc++ or libc++; this standard library is neither"
#endif

#endif
