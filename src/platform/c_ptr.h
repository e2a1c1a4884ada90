// An owner for a resource that one C function releases.
#pragma once

#include <memory>

namespace zorvik {

// A deleter that calls the C function `Free` on a non-null pointer.
template <auto Free> struct FreeWith {
    template <typename T> void operator()(T* p) const {
        if (p) Free(p);
    }
};

template <typename T, auto Free> using CPtr = std::unique_ptr<T, FreeWith<Free>>;

} // namespace zorvik
