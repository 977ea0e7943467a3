#include "hashing/file_hasher.h"

#include "hashing/crc32.h"
#include "hashing/ed2k_hash.h"
#include "hashing/hash_text.h"
#include "hashing/md4_lanes.h"
#include "hashing/sha1.h"
#include "platform/posix/errno_text.h"
#include "platform/posix/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Blocks of 256 KiB stay in the reading core's L2 cache while CRC-32 (and
// SHA-1 where it runs on the reading thread) go over them.
constexpr size_t kBlockSize = 256 * 1024;
// Below this size starting a second thread costs more than it saves.
constexpr uint64_t kThreadedFrom = 4 * kBlockSize;
// Chunks hashed side by side in the MD4 lanes, and the file size from which
// they are: below it there are too few chunks to fill the lanes, and MD4
// streams on the second thread instead.
constexpr size_t kLanes = 8;
constexpr uint64_t kLanesFrom = 4 * Ed2kChunkSize;

// Reads up to `length` bytes; fewer only at end of file. Returns -1 on error.
ssize_t ReadFully(int fd, uint8_t* data, size_t length) {
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(fd, data + got, length - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// The file's bytes on their way from the reading thread to the other one: a
// ring over file offsets, offset o held at o modulo the ring's size. The size
// is a multiple of the chunk size, at least the file's, or (on one thread)
// one block, and no block crosses a chunk boundary, so no block wraps
// around. The reading side publishes how far it has read; the other side
// releases how far it is done, and only released bytes are overwritten. The
// counters sit on their own cache lines so the threads do not slow each other
// down.
class ByteRing {
public:
    static constexpr uint64_t kAbort = uint64_t{1} << 63;

    explicit ByteRing(size_t bytes) : bytes_(bytes) {
        // A large ring is aligned for huge pages: a few dozen page faults
        // instead of thousands when it is first filled.
        const size_t align = bytes >= kHugePage ? kHugePage : 4096;
        const size_t rounded = (bytes + align - 1) / align * align;
        memory_.reset(static_cast<uint8_t*>(std::aligned_alloc(align, rounded)));
        if (!memory_)
            throw std::bad_alloc();
        if (align == kHugePage)
            ::madvise(memory_.get(), rounded, MADV_HUGEPAGE);
    }

    size_t Bytes() const { return bytes_; }
    uint8_t* At(uint64_t offset) { return memory_.get() + offset % bytes_; }

    // Reading side: waits until the bytes up to `end` may be written.
    void WaitForRoom(uint64_t end) {
        uint64_t done = released_.load(std::memory_order_acquire);
        while (done + bytes_ < end) {
            released_.wait(done, std::memory_order_acquire);
            done = released_.load(std::memory_order_acquire);
        }
    }
    void Publish(uint64_t end) {
        published_.store(end, std::memory_order_release);
        published_.notify_one();
    }
    void Abort() {
        published_.fetch_or(kAbort, std::memory_order_release);
        published_.notify_one();
    }

    // Other side: how far the bytes are there, once past `from`; 0 when the
    // reading side gave up.
    uint64_t WaitForData(uint64_t from) {
        uint64_t ready = published_.load(std::memory_order_acquire);
        while (!(ready & kAbort) && ready <= from) {
            if (!PrepareAhead(ready))
                published_.wait(ready, std::memory_order_acquire);
            ready = published_.load(std::memory_order_acquire);
        }
        return ready & kAbort ? 0 : ready;
    }
    void Release(uint64_t end) {
        released_.store(end, std::memory_order_release);
        released_.notify_one();
    }

private:
    static constexpr size_t kHugePage = 2 * 1024 * 1024;

    // Run by the other side while it has nothing to hash. New memory costs a
    // page fault per page when first written, which the reading side would
    // pay alone in the middle of its reads: on a virtual machine whose host
    // backs memory lazily, over 100 ms for a full ring. Faulting in the pages
    // the reading side reaches next shares that cost between the two
    // threads. MADV_POPULATE_WRITE never changes bytes already there, so it
    // is safe wherever the reading side is. False when there is nothing left
    // to do.
    bool PrepareAhead(uint64_t published) {
#ifdef MADV_POPULATE_WRITE
        const uint64_t end = (bytes_ + 4095) / 4096 * 4096;
        // Past the block being read now.
        const uint64_t next = (published + kBlockSize + kHugePage - 1) / kHugePage * kHugePage;
        const uint64_t start = std::max(prepared_, next);
        if (start >= end)
            return false;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kHugePage, end - start));
        if (::madvise(memory_.get() + start, length, MADV_POPULATE_WRITE) != 0) {
            prepared_ = end; // not offered by this kernel: leave it to the reads
            return false;
        }
        prepared_ = start + length;
        return true;
#else
        (void)published;
        return false;
#endif
    }

    const size_t bytes_;
    std::unique_ptr<uint8_t, FreeDeleter> memory_;
    uint64_t prepared_ = 0; // ring bytes faulted in by PrepareAhead; only the other side uses it
    alignas(64) std::atomic<uint64_t> published_{0};
    alignas(64) std::atomic<uint64_t> released_{0};
};

// Runs `work` over all `size` bytes on its own thread, in pieces as they are
// published; the destructor makes sure the thread has ended, aborting it if
// the reading side did not finish.
class RingWorker {
public:
    RingWorker(ByteRing& ring, uint64_t size, std::function<void(const uint8_t*, size_t)> work)
        : ring_(ring), thread_([&ring, size, work = std::move(work)] {
              for (uint64_t done = 0; done < size;) {
                  const uint64_t ready = ring.WaitForData(done);
                  if (ready == 0)
                      return;
                  // Pieces no larger than a block, so the reading side gets
                  // its room back steadily, and never around the ring's end.
                  const uint64_t ringEnd = (done / ring.Bytes() + 1) * ring.Bytes();
                  const uint64_t end =
                      std::min({ready, done + static_cast<uint64_t>(kBlockSize), ringEnd});
                  work(ring.At(done), static_cast<size_t>(end - done));
                  done = end;
                  ring.Release(done);
              }
          }) {}
    ~RingWorker() {
        if (thread_.joinable()) {
            ring_.Abort();
            thread_.join();
        }
    }
    void Finish() { thread_.join(); }

private:
    ByteRing& ring_;
    std::thread thread_;
};

// MD4 of the chunks in [start, end) of the ring, side by side, handed to the
// ed2k hash in order.
void HashChunksInLanes(ByteRing& ring, uint64_t start, uint64_t end, Ed2kHash& ed2k) {
    const uint8_t* chunks[kLanes];
    size_t lengths[kLanes];
    size_t count = 0;
    for (uint64_t at = start; at < end; at += Ed2kChunkSize, ++count) {
        chunks[count] = ring.At(at);
        lengths[count] = static_cast<size_t>(std::min<uint64_t>(Ed2kChunkSize, end - at));
    }
    Md4Digest digests[kLanes];
    Md4Many(chunks, lengths, count, digests);
    for (size_t i = 0; i < count; ++i)
        ed2k.AddChunk(digests[i], lengths[i]);
}

using Failure = FileHashResult::Failure;

FileHashResult Failed(std::string reason, Failure failure = Failure::Other, int code = 0) {
    FileHashResult result;
    result.status = FileHashResult::Status::Failed;
    result.error = std::move(reason);
    result.failure = failure;
    result.errorCode = code;
    return result;
}

FileHashResult FailedOnSystem(int code) {
    return Failed(ErrnoText(code), Failure::System, code);
}

constexpr const char* kFileChanged = "file changed while being read";

// The ring's size: a window of chunks for the MD4 lanes, one chunk for a
// second thread, one block for this thread alone; never more than the file.
size_t RingBytesFor(uint64_t size) {
    const uint64_t pages = std::max<uint64_t>((size + 4095) / 4096 * 4096, 4096);
    if (size >= kLanesFrom)
        return static_cast<size_t>(std::min<uint64_t>(kLanes * Ed2kChunkSize, pages));
    if (size >= kThreadedFrom)
        return static_cast<size_t>(std::min<uint64_t>(Ed2kChunkSize, pages));
    return static_cast<size_t>(std::min<uint64_t>(kBlockSize, pages));
}

// After the last byte: the size taken at the open must still be the whole
// file (nothing may follow, as a file that grew or one under /proc would
// give), and the file must not have been written to meanwhile. 0 when so, the
// errno of a failed read, or -1 for a file that changed.
int ChangedSinceOpened(int fd, const struct stat& opened) {
    uint8_t probe;
    const ssize_t more = ReadFully(fd, &probe, 1);
    if (more < 0)
        return errno;
    struct stat after;
    if (more > 0 || ::fstat(fd, &after) != 0 || after.st_size != opened.st_size ||
        after.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != opened.st_mtim.tv_nsec)
        return -1;
    return 0;
}

FileHashResult DoneResult(Sha1Context& sha1, uint32_t crc, Ed2kHash& ed2k, uint64_t size) {
    FileHashResult result;
    result.status = FileHashResult::Status::Done;
    Sha1Final(&sha1);
    result.sha1 = HexUpper(sha1.buffer, 20);
    result.isoCrc = CrcText(crc);
    const Md4Digest fileId = ed2k.Final();
    result.fileId = HexUpper(fileId.data(), fileId.size());
    result.size = size;
    return result;
}

FileHashResult HashOpenFile(int fd, const struct stat& opened, const FileHashParams& params) {
    const auto size = static_cast<uint64_t>(opened.st_size);
    Crc32BuildTable();
    Sha1Context sha1;
    Sha1Init(&sha1);
    uint32_t crc = 0;
    Ed2kHash ed2k;

    // Three ways to share the work:
    // - a small file is hashed on this thread alone, through a single block
    //   no larger than the file: a run over many small files then takes its
    //   buffers from the heap instead of mapping and unmapping larger ones;
    // - up to a few chunks, this thread reads and runs SHA-1 and CRC-32 on
    //   each block while MD4 streams through the chunks on a second thread;
    // - from there, this thread reads and runs CRC-32, a second thread runs
    //   SHA-1, and whenever eight chunks are in (a window), this thread hashes
    //   them side by side in the MD4 lanes. SHA-1 alone is about as much work
    //   as the other three; the ring holds one window, and this thread fills
    //   the start of the next one as soon as SHA-1 is past it.
    const bool threaded = size >= kThreadedFrom;
    const bool lanes = size >= kLanesFrom;
    ByteRing ring(RingBytesFor(size));
    std::unique_ptr<RingWorker> worker;
    if (lanes) {
        worker = std::make_unique<RingWorker>(ring, size, [&sha1](const uint8_t* p, size_t n) {
            Sha1Update(&sha1, p, static_cast<uint32_t>(n));
        });
    } else if (threaded) {
        worker = std::make_unique<RingWorker>(
            ring, size, [&ed2k](const uint8_t* p, size_t n) { ed2k.Update(p, n); });
    }

    uint64_t offset = 0;
    uint64_t windowStart = 0;
    while (offset < size) {
        if (params.stop && params.stop->load(std::memory_order_relaxed)) {
            FileHashResult result;
            result.status = FileHashResult::Status::Stopped;
            result.size = size;
            return result;
        }
        // Never read across a chunk boundary.
        const uint64_t toChunkEnd = Ed2kChunkSize - offset % Ed2kChunkSize;
        const size_t length = static_cast<size_t>(
            std::min<uint64_t>({static_cast<uint64_t>(kBlockSize), size - offset, toChunkEnd}));

        if (worker)
            ring.WaitForRoom(offset + length);
        uint8_t* data = ring.At(offset);
        const ssize_t got = ReadFully(fd, data, length);
        if (got < 0)
            return FailedOnSystem(errno);
        if (static_cast<size_t>(got) < length)
            return Failed(kFileChanged, Failure::Changed);
        if (params.afterBlockRead)
            params.afterBlockRead(offset + length);

        if (worker)
            ring.Publish(offset + length);
        Crc32Update(&crc, data, static_cast<uint32_t>(length));
        if (!lanes)
            Sha1Update(&sha1, data, static_cast<uint32_t>(length));
        if (!threaded)
            ed2k.Update(data, length);
        offset += length;

        if (lanes && (offset - windowStart == ring.Bytes() || offset == size)) {
            HashChunksInLanes(ring, windowStart, offset, ed2k);
            windowStart = offset;
        }
        if (params.bytesDone)
            params.bytesDone->store(offset, std::memory_order_relaxed);
    }
    if (worker)
        worker->Finish();
    if (const int error = ChangedSinceOpened(fd, opened))
        return error > 0 ? FailedOnSystem(error) : Failed(kFileChanged, Failure::Changed);
    return DoneResult(sha1, crc, ed2k, size);
}

} // namespace

FileHashResult HashFile(const FileHashParams& params) {
    try {
        // O_NONBLOCK keeps a FIFO from blocking the open; it does not change
        // reads from a regular file.
        UniqueFd file(::open(params.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (file.Get() < 0)
            return FailedOnSystem(errno);
        struct stat info;
        if (::fstat(file.Get(), &info) != 0)
            return FailedOnSystem(errno);
        if (S_ISDIR(info.st_mode))
            return FailedOnSystem(EISDIR);
        if (!S_ISREG(info.st_mode))
            return Failed("not a regular file", Failure::NotRegular);
        if (static_cast<uint64_t>(info.st_size) > Sha1MaxMessageBytes)
            return Failed("file too large to hash (over 256 GiB)", Failure::TooLarge);
        ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        return HashOpenFile(file.Get(), info, params);
    } catch (const std::exception& e) {
        return Failed(std::string("hashing failed: ") + e.what());
    } catch (...) {
        return Failed("hashing failed: unexpected error");
    }
}
