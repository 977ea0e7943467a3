/*
 * Wraps the system calls that decide when memory goes back to the system. PageMemory owns one
 * mapping, or a heap array where there is no mmap, and its destructor and move assignment release
 * it through Free.
 */
#include "platform/page_memory.h"

#include <QtGlobal>
#include <new>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#endif

void ReleaseFreeHeapPages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void ReturnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

void AdviseLargePages(void* data, size_t size) {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr kPage = 4096;
    // Rounded inwards, as madvise needs a page-aligned start: address 5000 with size 10000 gives
    // 8192 to 12288, one whole page. A range holding no whole page is skipped.
    const quintptr begin = (quintptr(data) + kPage - 1) & ~(kPage - 1);
    const quintptr end = (quintptr(data) + size) & ~(kPage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

PageMemory::PageMemory(size_t size) : size_(size) {
#ifdef Q_OS_UNIX
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    AdviseLargePages(data_, size_);
#else
    data_ = new char[size];
#endif
}

PageMemory::~PageMemory() {
    Free();
}

// The source is left empty, so its destructor frees nothing and the block keeps one owner.
PageMemory::PageMemory(PageMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageMemory& PageMemory::operator=(PageMemory&& other) noexcept {
    if (this != &other) {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void PageMemory::Free() {
    if (!data_)
        return;
#ifdef Q_OS_UNIX
    munmap(data_, size_);
#else
    delete[] data_;
#endif
    data_ = nullptr;
}
