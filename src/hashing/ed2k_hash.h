#pragma once

#include "hashing/md4.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The ed2k chunk: 9,500 KiB.
inline constexpr uint64_t Ed2kChunkSize = 9728000;

// The ed2k hash (File ID) of a byte stream fed in pieces of any length.
//
// The stream is cut into chunks of Ed2kChunkSize bytes, the last one holding
// the remainder, and each chunk is hashed with MD4. One chunk: the hash is its
// MD4. Two or more: the MD4 of the chunk digests in order. A stream whose
// length is an exact multiple of the chunk size has no empty chunk after the
// last full one; an empty stream hashes to the MD4 of no bytes.
class Ed2kHash {
public:
    Ed2kHash();

    void Update(const uint8_t* data, size_t length);
    // Takes the next chunk as its MD4 digest, hashed elsewhere, instead of its
    // bytes: `length` bytes, a whole chunk unless it is the last one. Only
    // between whole chunks; a short chunk ends the stream. Anything else
    // throws std::logic_error, as it would give a wrong hash.
    void AddChunk(const Md4Digest& digest, uint64_t length);
    // The hash of everything fed so far. The object is spent afterwards.
    Md4Digest Final();

private:
    void CloseChunk();

    Md4Context chunk_;     // the chunk being fed
    Md4Context root_;      // the digests of the closed chunks
    uint64_t inChunk_ = 0; // bytes fed to chunk_
    uint64_t chunks_ = 0;  // chunks closed
    Md4Digest last_{};     // digest of the last closed chunk
    bool given_ = false;   // the open chunk came whole from AddChunk; its digest is in last_
};
