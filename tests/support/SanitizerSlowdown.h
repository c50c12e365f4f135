#pragma once

namespace testsupport
{
// Clang names its sanitizers through __has_feature, g++ through the __SANITIZE_*__ macros.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLINKMOOR_TEST_THREAD_SANITIZER 1
#endif
#if __has_feature(address_sanitizer)
#define PLINKMOOR_TEST_ADDRESS_SANITIZER 1
#endif
#endif
/** How many times slower than a plain build this build runs the tests: sanitizers slow every
    memory access, ThreadSanitizer every synchronisation as well. */
#if defined(__SANITIZE_THREAD__) || defined(PLINKMOOR_TEST_THREAD_SANITIZER)
constexpr int sanitizerSlowdown = 5;
#elif defined(__SANITIZE_ADDRESS__) || defined(PLINKMOOR_TEST_ADDRESS_SANITIZER)
constexpr int sanitizerSlowdown = 3;
#else
constexpr int sanitizerSlowdown = 1;
#endif
} // namespace testsupport
