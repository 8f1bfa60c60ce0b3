#pragma once

// TESK_ADDRESS_SANITIZER is 1 in a build under AddressSanitizer, whatever the compiler: GCC
// says so by __SANITIZE_ADDRESS__, Clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TESK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESK_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TESK_ADDRESS_SANITIZER
#define TESK_ADDRESS_SANITIZER 0
#endif
