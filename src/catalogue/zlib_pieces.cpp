#include "catalogue/zlib_pieces.h"

#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <libdeflate.h>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>
#include <zlib.h>

namespace {

struct Piece {
    std::unique_ptr<char[]> input;
    size_t inputSize = 0;
    bool final = false;
};

struct Compressed {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    quint32 adler = 1;
    size_t inputSize = 0;
    size_t capacity = 0; // of `bytes`
    bool hole = false;   // a stored block whose data Finish gives
};

[[noreturn]] void Fail(const char* why) {
    throw std::runtime_error(std::string("compression failed: ") + why);
}

// Turns a complete raw deflate stream into one that continues: its final
// block becomes an ordinary one, and an empty stored block follows it so that
// the next data starts on a byte boundary. `bytes` has room for 5 more bytes.
void MakeJoinable(char* bytes, size_t& size) {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        Fail("the inflater could not start");
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};
    zs.next_in = reinterpret_cast<Bytef*>(bytes);
    zs.avail_in = uInt(size);
    unsigned char scratch[64 * 1024];
    quint64 finalHeaderBit = 0; // the first block's header is bit 0
    quint64 endBit = 0;
    for (;;) {
        zs.next_out = scratch;
        zs.avail_out = sizeof scratch;
        const int rc = inflate(&zs, Z_BLOCK);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK)
            Fail("a piece does not read back");
        // At a block boundary: the next header, or the end after the final
        // block, starts this many bits in. Fewer than 8 bits are held back.
        if (zs.data_type & 128) {
            const quint64 bit = quint64(zs.total_in) * 8 - quint64(zs.data_type & 7);
            if (zs.data_type & 64)
                endBit = bit;
            else
                finalHeaderBit = bit;
        }
    }
    if (endBit == 0 || !(bytes[finalHeaderBit / 8] & (1 << (finalHeaderBit % 8))))
        Fail("a piece has no final block where expected");
    bytes[finalHeaderBit / 8] &= char(~(1 << (finalHeaderBit % 8)));
    // An empty stored block: three zero header bits, zeros to the byte
    // boundary, then LEN 0000 and NLEN FFFF.
    const size_t aligned = size_t((endBit + 3 + 7) / 8);
    for (size_t i = size; i < aligned; ++i)
        bytes[i] = 0;
    if (endBit % 8 != 0)
        bytes[endBit / 8] &= char((1 << (endBit % 8)) - 1);
    std::memcpy(bytes + aligned, "\0\0\xff\xff", 4);
    size = aligned + 4;
}

} // namespace

struct ZlibPieceWriter::State {
    int level = 9;
    Sink sink;
    size_t pieceSize = 0;

    std::unique_ptr<char[]> buffer; // the piece being filled
    size_t used = 0;
    bool started = false; // the header is out
    qint64 streamed = 0;  // bytes handed to the sink

    // The checksum of the data written so far; with a hole, of the data
    // since the hole, the data before it kept apart.
    quint32 adler = 1;
    qint64 adlerLength = 0;
    bool holeReserved = false;
    qint64 holeOffset = -1; // of the hole's data in the stream, once written
    quint32 adlerBeforeHole = 1;
    size_t holeSize = 0;

    // Buffers of pieces done with, used again: fresh pages from the system
    // cost more than the compression of them on some machines.
    std::vector<std::unique_ptr<char[]>> spareInputs;
    std::vector<std::pair<std::unique_ptr<char[]>, size_t>> spareOutputs; // with their size

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<quint64, Piece>> waiting;
    std::map<quint64, Compressed> done;
    quint64 submitted = 0; // places in the stream taken
    quint64 written = 0;
    size_t compressing = 0; // pieces handed to the workers and not yet done
    size_t maxInFlight = 0;
    std::exception_ptr failure;
    bool stopping = false;
    std::vector<std::thread> workers;

    void Work() {
        const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)>
            compressor(libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
        for (;;) {
            std::pair<quint64, Piece> job;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopping || !waiting.empty(); });
                if (stopping)
                    return;
                job = std::move(waiting.front());
                waiting.pop_front();
            }
            Compressed out;
            std::exception_ptr error;
            try {
                if (!compressor)
                    Fail("the compressor could not start");
                const Piece& piece = job.second;
                const size_t bound =
                    libdeflate_deflate_compress_bound(compressor.get(), piece.inputSize) + 8;
                out.bytes = TakeSpareOutput(bound);
                out.capacity = bound;
                out.size = libdeflate_deflate_compress(compressor.get(), piece.input.get(),
                                                       piece.inputSize, out.bytes.get(), bound - 8);
                if (out.size == 0)
                    Fail("the output did not fit");
                if (!piece.final)
                    MakeJoinable(out.bytes.get(), out.size);
                out.adler = quint32(libdeflate_adler32(1, piece.input.get(), piece.inputSize));
                out.inputSize = piece.inputSize;
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (job.second.inputSize == pieceSize)
                spareInputs.push_back(std::move(job.second.input));
            if (error && !failure)
                failure = error;
            done.emplace(job.first, std::move(out));
            --compressing;
            changed.notify_all();
        }
    }

    void Submit(quint64 index, std::unique_ptr<char[]> input, size_t size, bool final) {
        Piece piece;
        piece.input = std::move(input);
        piece.inputSize = size;
        piece.final = final;
        std::unique_lock lock(mutex);
        waiting.emplace_back(index, std::move(piece));
        ++compressing;
        changed.notify_all();
        // Memory stays bounded: a few pieces wait for compression at most.
        changed.wait(lock, [&] { return failure || compressing <= maxInFlight; });
        WriteReady(lock, 0);
    }

    std::unique_ptr<char[]> TakeSpareOutput(size_t size) {
        {
            std::lock_guard lock(mutex);
            for (auto it = spareOutputs.begin(); it != spareOutputs.end(); ++it) {
                if (it->second >= size) {
                    std::unique_ptr<char[]> bytes = std::move(it->first);
                    spareOutputs.erase(it);
                    return bytes;
                }
            }
        }
        return std::unique_ptr<char[]>(new char[size]);
    }

    std::unique_ptr<char[]> TakeSpareInput() {
        std::lock_guard lock(mutex);
        if (spareInputs.empty())
            return std::unique_ptr<char[]>(new char[pieceSize]);
        std::unique_ptr<char[]> bytes = std::move(spareInputs.back());
        spareInputs.pop_back();
        return bytes;
    }

    void SubmitBuffer(bool final) {
        Submit(submitted++, std::move(buffer), std::exchange(used, 0), final);
    }

    // Writes the pieces that are done, in order, until `upTo` are written.
    void WriteReady(std::unique_lock<std::mutex>& lock, quint64 upTo) {
        for (;;) {
            if (failure)
                std::rethrow_exception(failure);
            auto next = done.find(written);
            if (next == done.end()) {
                if (written >= upTo)
                    return;
                changed.wait(lock);
                continue;
            }
            Compressed piece = std::move(next->second);
            done.erase(next);
            ++written;
            lock.unlock();
            if (piece.hole) {
                holeOffset = streamed + qint64(piece.size - piece.inputSize);
                adlerBeforeHole = adler;
                adler = 1;
                adlerLength = 0;
            } else {
                adler = quint32(adler32_combine(adler, piece.adler, z_off_t(piece.inputSize)));
                adlerLength += qint64(piece.inputSize);
            }
            sink(piece.bytes.get(), qsizetype(piece.size));
            streamed += qint64(piece.size);
            lock.lock();
            if (!piece.hole)
                spareOutputs.emplace_back(std::move(piece.bytes), piece.capacity);
        }
    }
};

ZlibPieceWriter::ZlibPieceWriter(int level, Sink sink, qsizetype pieceSize, int threads)
    : s_(std::make_unique<State>()) {
    s_->level = level;
    s_->sink = std::move(sink);
    s_->pieceSize = size_t(std::max<qsizetype>(pieceSize, 1));
    const int n = threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
    s_->maxInFlight = size_t(n) + 1;
    for (int i = 0; i < n; ++i)
        s_->workers.emplace_back([state = s_.get()] { state->Work(); });
}

ZlibPieceWriter::~ZlibPieceWriter() {
    {
        std::lock_guard lock(s_->mutex);
        s_->stopping = true;
        s_->changed.notify_all();
    }
    for (std::thread& t : s_->workers)
        t.join();
}

void ZlibPieceWriter::Append(const char* data, qsizetype size) {
    State& s = *s_;
    if (!s.started) {
        s.started = true;
        s.sink("\x78\xDA", 2); // deflate, 32 KiB window, maximum compression
        s.streamed = 2;
    }
    while (size > 0) {
        if (s.used == s.pieceSize)
            s.SubmitBuffer(false);
        if (!s.buffer)
            s.buffer = s.TakeSpareInput();
        const size_t n = std::min(size_t(size), s.pieceSize - s.used);
        std::memcpy(s.buffer.get() + s.used, data, n);
        s.used += n;
        data += n;
        size -= qsizetype(n);
    }
}

void ZlibPieceWriter::ReserveHole(qsizetype size) {
    State& s = *s_;
    Q_ASSERT(!s.holeReserved && size >= 0 && size <= kMaxHoleSize);
    Append(nullptr, 0);
    // What came before ends on a byte boundary, where a stored block starts:
    // its header bits (not final, stored) padded to a byte, LEN and NLEN.
    if (s.used > 0)
        s.SubmitBuffer(false);
    Compressed block;
    block.size = 5 + size_t(size);
    block.bytes.reset(new char[block.size]());
    const quint16 length = quint16(size);
    block.bytes[1] = char(length & 0xFF);
    block.bytes[2] = char(length >> 8);
    block.bytes[3] = char(~length & 0xFF);
    block.bytes[4] = char((~length >> 8) & 0xFF);
    block.inputSize = size_t(size);
    block.hole = true;
    s.holeReserved = true;
    s.holeSize = size_t(size);
    std::unique_lock lock(s.mutex);
    s.done.emplace(s.submitted++, std::move(block));
    s.WriteReady(lock, 0);
}

void ZlibPieceWriter::Finish() {
    Finish(nullptr, {});
}

void ZlibPieceWriter::Finish(const char* hole, const Patch& patch) {
    State& s = *s_;
    Append(nullptr, 0);
    if (!s.buffer)
        s.buffer.reset(new char[1]);
    s.SubmitBuffer(true);
    {
        std::unique_lock lock(s.mutex);
        s.WriteReady(lock, s.submitted);
    }
    quint32 adler = s.adler;
    if (s.holeReserved) {
        const quint32 holeAdler = quint32(libdeflate_adler32(1, hole, s.holeSize));
        adler = quint32(
            adler32_combine(adler32_combine(s.adlerBeforeHole, holeAdler, z_off_t(s.holeSize)),
                            s.adler, z_off_t(s.adlerLength)));
    }
    const char trailer[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
    s.sink(trailer, 4);
    if (s.holeReserved && s.holeSize > 0)
        patch(s.holeOffset, hole, qsizetype(s.holeSize));
}
