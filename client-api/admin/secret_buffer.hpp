#pragma once
// A byte buffer for serialised secrets: every block it ever held is zeroed before release.

#include <string.h>

#include <cstddef>
#include <new>
#include <vector>

namespace zx::api {

// Zeroes with a store the compiler may not drop, even when the memory is freed next.
inline void wipe_bytes(void* p, std::size_t n) {
    if (p != nullptr && n != 0) ::explicit_bzero(p, n);
}

template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    // Growth releases the old block too, so the wipe has to live here and not at the end.
    void deallocate(T* p, std::size_t n) noexcept {
        wipe_bytes(p, n * sizeof(T));
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

using SecretBuffer = std::vector<char, WipingAllocator<char>>;

// Zeroes the contents but keeps the size, so the caller can still see what was held.
inline void wipe(SecretBuffer& b) {
    wipe_bytes(b.data(), b.size());
}

}  // namespace zx::api
