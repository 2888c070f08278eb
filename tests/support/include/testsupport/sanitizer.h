#pragma once
// What the build's sanitizer runtime cannot do, so that a test which needs it
// skips there with the reason instead of failing or hanging.
namespace vek::test {

// Why a child forked while other threads of the test allocate cannot run, or
// nullptr where it can. GCC 12's AddressSanitizer runtime does not hold its
// allocator's locks across fork(): a thread inside malloc or free at the fork
// leaves a lock taken in the child, whose next allocation of that size class
// waits for ever (__sanitizer::SizeClassAllocator64::GetFromAllocator).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr const char* kForkWhileThreadsAllocate =
    "the AddressSanitizer runtime of this compiler is not fork-safe while other threads allocate: a child "
    "forked then waits for ever on a lock of the sanitizer's own allocator that a parent thread held at the fork";
#else
inline constexpr const char* kForkWhileThreadsAllocate = nullptr;
#endif

}  // namespace vek::test
