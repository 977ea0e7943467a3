#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Hashing a whole file: the one routine every caller uses (the command line
// tool, the hashing worker of the window).

struct FileHashParams {
    std::string path;
    // When set and it becomes true, hashing ends between two blocks with
    // Status::Stopped.
    const std::atomic<bool>* stop = nullptr;
    // When set, receives the number of bytes hashed so far after each block.
    std::atomic<uint64_t>* bytesDone = nullptr;
    // When set, called on the reading thread after each block is read, with
    // the bytes read so far, before the block is hashed. Tests use it to
    // change the file part-way through. An exception from it fails the run.
    std::function<void(uint64_t bytesRead)> afterBlockRead;
};

struct FileHashResult {
    enum class Status { Done, Stopped, Failed };
    // Why it failed, for a caller that words the reason in its own language:
    // a system call (errorCode), the file itself, or anything else.
    enum class Failure { Other, System, Changed, NotRegular, TooLarge };
    Status status = Status::Failed;
    std::string sha1;   // 40 upper-case hex digits
    std::string isoCrc; // 8 upper-case hex digits
    std::string fileId; // 32 upper-case hex digits: the ed2k hash
    uint64_t size = 0;  // bytes hashed: the size of the file when it was opened
    std::string error;  // when Failed: the reason, e.g. "No such file or directory"
    Failure failure = Failure::Other;
    int errorCode = 0; // Failure::System: the errno
};

// Reads the file once and computes its SHA-1, CRC-32 and ed2k hash. The size
// is taken when the file is opened and exactly that many bytes are hashed; a
// file that turns out shorter or longer, or is written to while it is read,
// fails with "file changed while being read". Never throws: any exception inside
// becomes Status::Failed. Its buffers take at most 76 MiB (eight ed2k chunks)
// whatever the file size, and no more than the file below that.
FileHashResult HashFile(const FileHashParams& params);
