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

    static constexpr qsizetype kDefaultPieceSize = qsizetype(8) << 20;

    // `threads` 0: one per core.
    ZlibPieceWriter(int level, Sink sink, qsizetype pieceSize = kDefaultPieceSize, int threads = 0);
    ~ZlibPieceWriter();
    ZlibPieceWriter(const ZlibPieceWriter&) = delete;
    ZlibPieceWriter& operator=(const ZlibPieceWriter&) = delete;

    // Keeps the first place in the stream for bytes handed to Finish, e.g. a
    // count known only once what follows it is in. Called before any Append;
    // the pieces after it are then held compressed until Finish.
    void ReservePrefix();

    void Append(const char* data, qsizetype size);
    // Compresses what is left, writes the rest of the stream and its checksum.
    // Throws std::runtime_error when compression fails; whatever the sink
    // throws passes through.
    void Finish();
    void Finish(const char* prefix, qsizetype prefixSize);

private:
    struct State;
    std::unique_ptr<State> s_;
};
