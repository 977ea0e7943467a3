#include "hashing/ed2k_hash.h"

#include <algorithm>
#include <stdexcept>

Ed2kHash::Ed2kHash() {
    Md4Init(&chunk_);
    Md4Init(&root_);
}

void Ed2kHash::Update(const uint8_t* data, size_t length) {
    if (length > 0 && given_ && inChunk_ < Ed2kChunkSize)
        throw std::logic_error("ed2k: bytes after a short chunk");
    while (length > 0) {
        // A chunk is closed only when more bytes follow it, so a stream ending
        // exactly on a boundary gets no empty chunk.
        if (inChunk_ == Ed2kChunkSize)
            CloseChunk();
        const size_t take =
            static_cast<size_t>(std::min<uint64_t>(length, Ed2kChunkSize - inChunk_));
        Md4Update(&chunk_, data, static_cast<uint32_t>(take));
        inChunk_ += take;
        data += take;
        length -= take;
    }
}

void Ed2kHash::AddChunk(const Md4Digest& digest, uint64_t length) {
    if (length == 0 || length > Ed2kChunkSize)
        throw std::logic_error("ed2k: chunk of a wrong length");
    if (inChunk_ == Ed2kChunkSize)
        CloseChunk();
    if (inChunk_ != 0 || given_)
        throw std::logic_error("ed2k: chunk not on a chunk boundary");
    last_ = digest;
    given_ = true;
    inChunk_ = length;
}

void Ed2kHash::CloseChunk() {
    if (!given_)
        Md4Final(&chunk_, last_.data());
    given_ = false;
    Md4Update(&root_, last_.data(), static_cast<uint32_t>(last_.size()));
    ++chunks_;
    Md4Init(&chunk_);
    inChunk_ = 0;
}

Md4Digest Ed2kHash::Final() {
    // The open chunk always counts, even when empty: that is the empty stream.
    CloseChunk();
    if (chunks_ == 1)
        return last_;
    Md4Digest digest;
    Md4Final(&root_, digest.data());
    return digest;
}
