// What the build does to the time code takes, for tests that bound it: kSanitized under
// AddressSanitizer, and kTimeScale, the factor a wall-clock bound written for the optimised
// build is multiplied by (1 optimised, 4 debug, 10 under the sanitizers).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

#if defined(NDEBUG)
inline constexpr int kTimeScale = kSanitized ? 10 : 1;
#else
inline constexpr int kTimeScale = kSanitized ? 10 : 4;
#endif
