#include "hashing/file_hasher.h"

#include "hashing/crc32.h"
#include "hashing/ed2k_hash.h"
#include "hashing/hash_text.h"
#include "hashing/sha1.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Blocks of 256 KiB stay in the reading core's L2 cache while SHA-1 and CRC-32
// run over them. The ring holds 8 MiB: enough for one thread to go on for a
// few milliseconds while the other waits for a core on a busy machine, and
// still far below the 32 MiB the whole process may use.
constexpr size_t kBlockSize = 256 * 1024;
constexpr size_t kSlots = 32;
// Below this size starting a second thread costs more than it saves.
constexpr uint64_t kThreadedFrom = 4 * kBlockSize;

std::string SystemReason(int err) {
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not be in buffer.
    return strerror_r(err, buffer, sizeof buffer);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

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

// Hands blocks from the reading thread to the MD4 thread. Slot i holds block
// numbers i, i + slots, ...; a slot is refilled only after the MD4 thread
// has released the block it held. The two counters sit on their own cache
// lines so the threads do not slow each other down.
class BlockRing {
public:
    static constexpr uint64_t kAbort = uint64_t{1} << 63;

    // `slotBytes`: a multiple of 4096, at most kBlockSize.
    BlockRing(size_t slots, size_t slotBytes)
        : slots_(slots), slotBytes_(slotBytes),
          memory_(static_cast<uint8_t*>(std::aligned_alloc(4096, slots * slotBytes))) {
        if (!memory_)
            throw std::bad_alloc();
    }

    uint8_t* Slot(uint64_t block) { return memory_.get() + (block % slots_) * slotBytes_; }
    size_t Length(uint64_t block) const { return lengths_[block % slots_]; }

    // Reading side.
    void WaitForFreeSlot(uint64_t block) {
        uint64_t done = released_.load(std::memory_order_acquire);
        while (block - done >= slots_) {
            released_.wait(done, std::memory_order_acquire);
            done = released_.load(std::memory_order_acquire);
        }
    }
    void Publish(uint64_t block, size_t length) {
        lengths_[block % slots_] = length;
        published_.store(block + 1, std::memory_order_release);
        published_.notify_one();
    }
    void Abort() {
        published_.fetch_or(kAbort, std::memory_order_release);
        published_.notify_one();
    }

    // MD4 side: false when the reading side gave up.
    bool WaitForBlock(uint64_t block) {
        uint64_t ready = published_.load(std::memory_order_acquire);
        while (!(ready & kAbort) && ready <= block) {
            published_.wait(ready, std::memory_order_acquire);
            ready = published_.load(std::memory_order_acquire);
        }
        return !(ready & kAbort);
    }
    void Release(uint64_t block) {
        released_.store(block + 1, std::memory_order_release);
        released_.notify_one();
    }

private:
    const size_t slots_;
    const size_t slotBytes_;
    std::unique_ptr<uint8_t, FreeDeleter> memory_;
    size_t lengths_[kSlots] = {};
    alignas(64) std::atomic<uint64_t> published_{0};
    alignas(64) std::atomic<uint64_t> released_{0};
};

// Runs the MD4 side for `size` bytes on its own thread; the destructor makes
// sure the thread has ended, aborting it if the reading side did not finish.
class Md4Worker {
public:
    Md4Worker(BlockRing& ring, Ed2kHash& ed2k, uint64_t size)
        : ring_(ring), thread_([&ring, &ed2k, size] {
              uint64_t done = 0;
              for (uint64_t block = 0; done < size; ++block) {
                  if (!ring.WaitForBlock(block))
                      return;
                  const size_t length = ring.Length(block);
                  ed2k.Update(ring.Slot(block), length);
                  done += length;
                  ring.Release(block);
              }
          }) {}
    ~Md4Worker() {
        if (thread_.joinable()) {
            ring_.Abort();
            thread_.join();
        }
    }
    void Finish() { thread_.join(); }

private:
    BlockRing& ring_;
    std::thread thread_;
};

FileHashResult Failed(std::string reason) {
    FileHashResult result;
    result.status = FileHashResult::Status::Failed;
    result.error = std::move(reason);
    return result;
}

constexpr const char* kFileChanged = "file changed while being read";

FileHashResult HashOpenFile(int fd, const struct stat& opened, const FileHashParams& params) {
    const auto size = static_cast<uint64_t>(opened.st_size);
    Crc32BuildTable();
    Sha1Context sha1;
    Sha1Init(&sha1);
    uint32_t crc = 0;
    Ed2kHash ed2k;

    // A small file is hashed on this thread alone, through a single block
    // no larger than the file: a run over many small files then takes its
    // buffers from the heap instead of mapping and unmapping 256 KiB each.
    const bool threaded = size >= kThreadedFrom;
    const size_t slotBytes =
        threaded ? kBlockSize
                 : static_cast<size_t>(std::min<uint64_t>(kBlockSize, (size + 4095) / 4096 * 4096));
    BlockRing ring(threaded ? kSlots : 1, std::max<size_t>(slotBytes, 4096));
    std::unique_ptr<Md4Worker> worker;
    if (threaded)
        worker = std::make_unique<Md4Worker>(ring, ed2k, size);

    uint64_t offset = 0;
    for (uint64_t block = 0; offset < size; ++block) {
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
            ring.WaitForFreeSlot(block);
        uint8_t* data = ring.Slot(block);
        const ssize_t got = ReadFully(fd, data, length);
        if (got < 0)
            return Failed(SystemReason(errno));
        if (static_cast<size_t>(got) < length)
            return Failed(kFileChanged);
        if (params.afterBlockRead)
            params.afterBlockRead(offset + length);

        if (worker)
            ring.Publish(block, length);
        Sha1Update(&sha1, data, static_cast<uint32_t>(length));
        Crc32Update(&crc, data, static_cast<uint32_t>(length));
        if (!worker)
            ed2k.Update(data, length);

        offset += length;
        if (params.bytesDone)
            params.bytesDone->store(offset, std::memory_order_relaxed);
    }
    if (worker)
        worker->Finish();
    // The size taken at the open must still be the whole file: nothing may
    // follow the last byte (a file that grew, or one such as those under
    // /proc that give more than their size says), and the file must not have
    // been written to meanwhile.
    uint8_t probe;
    const ssize_t more = ReadFully(fd, &probe, 1);
    if (more < 0)
        return Failed(SystemReason(errno));
    struct stat after;
    if (more > 0 || ::fstat(fd, &after) != 0 || static_cast<uint64_t>(after.st_size) != size ||
        after.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != opened.st_mtim.tv_nsec)
        return Failed(kFileChanged);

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

} // namespace

FileHashResult HashFile(const FileHashParams& params) {
    try {
        // O_NONBLOCK keeps a FIFO from blocking the open; it does not change
        // reads from a regular file.
        FileDescriptor file(
            ::open(params.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (file.get() < 0)
            return Failed(SystemReason(errno));
        struct stat info;
        if (::fstat(file.get(), &info) != 0)
            return Failed(SystemReason(errno));
        if (S_ISDIR(info.st_mode))
            return Failed(SystemReason(EISDIR));
        if (!S_ISREG(info.st_mode))
            return Failed("not a regular file");
        if (static_cast<uint64_t>(info.st_size) > Sha1MaxMessageBytes)
            return Failed("file too large to hash (over 256 GiB)");
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        return HashOpenFile(file.get(), info, params);
    } catch (const std::exception& e) {
        return Failed(std::string("hashing failed: ") + e.what());
    } catch (...) {
        return Failed("hashing failed: unexpected error");
    }
}
