#pragma once
// The bytes of an image file: a vector whose growth leaves the new bytes
// uninitialised, so that a buffer about to be overwritten by read() or by
// the 0xFF fill is not zero-filled first. Copies and comparisons behave as
// for any vector.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vlp {

template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    // Default-initialises: for bytes that means leaving them as they are.
    template <class U>
    void construct(U* place) noexcept(noexcept(::new (static_cast<void*>(place)) U)) {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

using ByteArray = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

}  // namespace vlp
