#pragma once
// Storage for the large tables of the string grid (its cells and the per-cell attributes
// of its wrapper). A table of a hundred thousand rows holds tens of megabytes, and every
// fresh 4 kB page costs its first write a fault: on a virtual machine about 15 us, i.e.
// about 250 ms for the 70 MB of a 100,000-customer table. Blocks of cLargeTableBytes and
// more are therefore mapped on their own, aligned to 2 MB and marked for transparent huge
// pages (a fault per 2 MB where the system allows them, "madvise" mode included); smaller
// ones come from the ordinary heap. Where huge pages are off, the mapping behaves as any
// other: only the pages written are taken.
#include <cstddef>
#include <new>
#include <vector>

namespace TableStorage {

inline constexpr std::size_t cLargeTableBytes = 1024 * 1024;

// Bytes of memory; throws std::bad_alloc as operator new does.
void* Allocate(std::size_t Bytes);
void Release(void* Block, std::size_t Bytes) noexcept;

} // namespace TableStorage

template <class T> class TTableAllocator {
public:
    using value_type = T;
    TTableAllocator() noexcept = default;
    template <class U> TTableAllocator(const TTableAllocator<U>&) noexcept { }

    T* allocate(std::size_t N)
    {
        if (N > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(TableStorage::Allocate(N * sizeof(T)));
    }
    void deallocate(T* Block, std::size_t N) noexcept { TableStorage::Release(Block, N * sizeof(T)); }

    template <class U> bool operator==(const TTableAllocator<U>&) const noexcept { return true; }
};

// A column or a whole table of a grid.
template <class T> using TTableVector = std::vector<T, TTableAllocator<T>>;
