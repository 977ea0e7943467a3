#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

// Writes one zlib stream (header 78 DA, deflate data, Adler-32) for bytes
// handed in bit by bit, compressing pieces of it on every core at once.
//
// Each piece is raw deflate made by libdeflate on its own. Every piece but the
// last is then made joinable the way zlib's gzjoin does it: zlib's inflate
// walks its blocks (Z_BLOCK) to find where the final block starts and where
// the data ends, the final bit is cleared, and an empty stored block brings
// the stream to a byte boundary, where the next piece begins. Any inflater
// reads the result as one stream. A piece starts without the previous one's
// window, which costs a few hundred bytes per piece; a stream of one piece is
// exactly libdeflate's own zlib output.
class ZlibPieceWriter {
public:
    // Receives the compressed bytes in stream order; may throw, which stops
    // the writer.
    using Sink = std::function<void(const char* data, qsizetype size)>;

    // Writes `size` bytes over earlier output, `offset` bytes into the stream.
    using Patch = std::function<void(qint64 offset, const char* data, qsizetype size)>;

    static constexpr qsizetype kDefaultPieceSize = qsizetype(8) << 20;
    static constexpr qsizetype kMaxHoleSize = 65535;

    // `threads` 0: one per core.
    ZlibPieceWriter(int level, Sink sink, qsizetype pieceSize = kDefaultPieceSize, int threads = 0);
    ~ZlibPieceWriter();
    ZlibPieceWriter(const ZlibPieceWriter&) = delete;
    ZlibPieceWriter& operator=(const ZlibPieceWriter&) = delete;

    // Leaves `size` bytes (at most kMaxHoleSize) of the data at this point to
    // be given to Finish, e.g. a count known only once what follows it is
    // in: they go out as a stored block of zeros, which Finish patches, so
    // nothing before or after them waits in memory. At most one hole.
    void ReserveHole(qsizetype size);

    void Append(const char* data, qsizetype size);
    // Compresses what is left, writes the rest of the stream and its checksum,
    // then the hole's bytes through `patch`. Throws std::runtime_error when
    // compression fails; whatever the sink or `patch` throws passes through.
    void Finish();
    void Finish(const char* hole, const Patch& patch);

private:
    struct State;
    std::unique_ptr<State> s_;
};
