// Which sanitizer a test program is built with, for the tests that must
// behave otherwise under it: ORBEL_ADDRESS_SANITIZER is defined under
// AddressSanitizer (GCC and clang alike).
#ifndef ORBEL_TESTS_SANITIZERS_H
#define ORBEL_TESTS_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
#define ORBEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBEL_ADDRESS_SANITIZER 1
#endif
#endif

#endif
