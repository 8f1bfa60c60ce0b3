#pragma once

// TESK_TEST_ADDRESS_SANITIZER is defined where the build checks memory with the address
// sanitizer. GCC says so with its own macro; Clang 14 has none and answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TESK_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESK_TEST_ADDRESS_SANITIZER 1
#endif
#endif
