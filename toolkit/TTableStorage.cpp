#include "toolkit/TTableStorage.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

constexpr std::size_t cHugePage = 2 * 1024 * 1024;

std::size_t Rounded(std::size_t Bytes) { return (Bytes + cHugePage - 1) / cHugePage * cHugePage; }

} // namespace

namespace TableStorage {

void* Allocate(std::size_t Bytes)
{
    if (Bytes < cLargeTableBytes)
        return ::operator new(Bytes);
    const std::size_t Size = Rounded(Bytes);
    // One huge page more than needed, so that an aligned block lies inside; the slack on
    // either side is given back at once.
    const std::size_t Mapped = Size + cHugePage;
    void* Mapping = ::mmap(nullptr, Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapping == MAP_FAILED)
        throw std::bad_alloc();
    char* const Raw = static_cast<char*>(Mapping);
    const std::size_t Skip = (cHugePage - reinterpret_cast<std::uintptr_t>(Raw) % cHugePage) % cHugePage;
    char* const Block = Raw + Skip;
    if (Skip > 0)
        ::munmap(Raw, Skip);
    if (const std::size_t Tail = Mapped - Skip - Size; Tail > 0)
        ::munmap(Block + Size, Tail);
    // Advice only: without huge pages the block is an ordinary mapping.
    ::madvise(Block, Size, MADV_HUGEPAGE);
    return Block;
}

void Release(void* Block, std::size_t Bytes) noexcept
{
    if (!Block)
        return;
    if (Bytes < cLargeTableBytes) {
        ::operator delete(Block);
        return;
    }
    ::munmap(Block, Rounded(Bytes));
}

} // namespace TableStorage
