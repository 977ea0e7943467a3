#pragma once

#include <cstddef>

// Asks the system to back the pages of [data, data + size) with large pages
// where it can: a buffer of hundreds of megabytes written once then costs a few
// hundred page faults rather than a hundred thousand. Only a hint; memory the
// range does not fill whole pages of is left as it is.
void AdviseLargePages(void* data, size_t size);

// A block of memory taken from the system in whole pages and given back to it
// when freed. The C++ heap keeps large blocks it has freed for reuse, so a
// catalogue of half a gigabyte that is let go could stay resident; these
// blocks never do. Pages are touched only as they are written, and large
// pages are asked for.
class PageMemory {
public:
    PageMemory() = default;
    // Throws std::bad_alloc when the system has no room.
    explicit PageMemory(size_t size);
    ~PageMemory();
    PageMemory(PageMemory&& other) noexcept;
    PageMemory& operator=(PageMemory&& other) noexcept;
    PageMemory(const PageMemory&) = delete;
    PageMemory& operator=(const PageMemory&) = delete;

    char* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    void Free();

    char* data_ = nullptr;
    size_t size_ = 0;
};
