#pragma once

#include <cstddef>

// Asks the system to back the pages of [data, data + size) with large pages
// where it can: a buffer of hundreds of megabytes written once then costs a few
// hundred page faults rather than a hundred thousand. Only a hint; memory the
// range does not fill whole pages of is left as it is.
void AdviseLargePages(void* data, size_t size);

// Gives the heap's free pages back to the system: after a catalogue is let
// go, the many small blocks of its tables would otherwise stay resident
// while the next one is read.
void ReleaseFreeHeapPages();

// Fixes, for the whole process, the size from which the C heap takes a
// block from the system on its own and gives it back when freed: 32 MiB, the
// most it would raise it to. Left to adjust itself, the heap also keeps up
// to twice that free at its top, so much of a catalogue that is let go stays
// resident beside the next one: a million-item update peaked at 850 MiB
// rather than 740. A lower bound saves little more and costs the sorting of
// large lists a third more time in fresh pages.
void ReturnLargeBlocksWhenFreed();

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
