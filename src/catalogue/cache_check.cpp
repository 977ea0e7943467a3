#include "catalogue/cache_check.h"

#include "catalogue/payload_reader.h"
#include "catalogue/payload_walk.h"
#include "platform/page_memory.h"

#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <future>
#include <libdeflate.h>
#include <thread>
#include <zlib.h>

namespace {

[[noreturn]] void Damaged(const QString& what) {
    PayloadReader::Fail(what);
}

using Decompressor =
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>;

Decompressor NewDecompressor() {
    Decompressor d(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!d)
        throw CacheError("Cannot read the catalogue cache: not enough memory to decompress it");
    return d;
}

// Hands the inflated payload on in order; false once it has all been given.
using ChunkSource = std::function<bool(const char*& data, qsizetype& size)>;

// Reads the payload's values as PayloadReader does, from the chunks of a
// payload that is being inflated. The bytes left are not known, so a count
// or a string's length too large for them shows where the data ends.
class PayloadStreamReader {
public:
    explicit PayloadStreamReader(ChunkSource next) : next_(std::move(next)) {}

    qint64 Offset() const { return passed_ + pos_; }

    quint32 U32(const char* what) {
        char b[cache_format::kU32Size];
        Take(b, sizeof b, what);
        return qFromLittleEndian<quint32>(b);
    }
    double F64(const char* what) {
        char b[cache_format::kF64Size];
        Take(b, sizeof b, what);
        return std::bit_cast<double>(qFromLittleEndian<quint64>(b));
    }
    QString String(const char* what) {
        const quint32 length = StringLength(what);
        QString s(length / 2, Qt::Uninitialized); // UTF-16LE, as items are read
        Take(reinterpret_cast<char*>(s.data()), length, what);
        return s;
    }
    void SkipString(const char* what) { Take(nullptr, StringLength(what), what); }
    const char* Here() const { return nullptr; }
    quint32 Count(const char* what, qsizetype, quint32 maxRecords) {
        const qint64 at = Offset();
        const quint32 count = U32(what);
        PayloadReader::CheckCount(what, count, at, maxRecords);
        return count;
    }
    qint64 RemainingAtEnd() {
        qint64 left = size_ - pos_;
        pos_ = size_;
        while (Pull()) {
            left += size_;
            pos_ = size_;
        }
        return left;
    }

private:
    bool Pull() {
        passed_ += size_;
        pos_ = size_ = 0;
        const char* data = nullptr;
        qsizetype size = 0;
        while (next_(data, size)) {
            if (size > 0) {
                data_ = data;
                size_ = size;
                return true;
            }
        }
        return false;
    }

    // Copies `n` bytes to `out`, or passes over them when it is null.
    void Take(char* out, qint64 n, const char* what) {
        while (n > 0) {
            if (pos_ == size_ && !Pull())
                Damaged(
                    QStringLiteral("data ends at offset %1 inside the %2 (%3 bytes more needed)")
                        .arg(QString::number(Offset()), QLatin1String(what), QString::number(n)));
            const qint64 step = std::min<qint64>(n, size_ - pos_);
            if (out) {
                std::memcpy(out, data_ + pos_, size_t(step));
                out += step;
            }
            pos_ += step;
            n -= step;
        }
    }

    quint32 StringLength(const char* what) {
        const qint64 at = Offset();
        const quint32 length = U32(what);
        PayloadReader::CheckStringLength(what, length, at);
        return length;
    }

    ChunkSource next_;
    const char* data_ = nullptr;
    qint64 size_ = 0;
    qint64 pos_ = 0;
    qint64 passed_ = 0; // bytes of the chunks before this one
};

// The stream is not made of pieces as this client writes them, or they do
// not read as such: it is inflated as one instead, which also names any
// damage exactly.
struct NotPieces {};

// Where ZlibPieceWriter joined two pieces: an empty stored block.
constexpr char kJoin[] = {0, 0, char(0xFF), char(0xFF)};
// A final empty block with fixed codes, which ends a piece cut out of the
// stream as a deflate stream of its own.
constexpr char kEnd[] = {3, 0};
// Bounds on what one piece may be, beyond which the stream is read as one;
// the writer's pieces inflate to 8 MiB.
constexpr qsizetype kLongestPiece = qsizetype(32) << 20;
constexpr qsizetype kFirstGuess = (qsizetype(8) << 20) + (qsizetype(64) << 10);
constexpr qsizetype kLargestInflatedPiece = qsizetype(64) << 20;
// Places that look like a join but are not, tried before giving up.
constexpr int kMaxFalseJoins = 64;
constexpr qint64 kSearchStep = qint64(2) << 20;

// Inflates a piece cut from the stream (`data`, its bytes [from, to), plus
// an end block unless it is the stream's last) into `out`. False when it
// does not inflate to exactly its input, or does not fit.
bool InflatePiece(libdeflate_decompressor* d, const char* data, const CheckedCache::Piece& piece,
                  std::vector<char>& input, char* out, qsizetype room, size_t* produced) {
    input.assign(data, data + (piece.to - piece.from));
    if (!piece.last)
        input.insert(input.end(), std::begin(kEnd), std::end(kEnd));
    size_t consumed = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        d, input.data(), input.size(), out, size_t(room), &consumed, produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
        *produced = size_t(room) + 1; // tells the caller to try a larger room
    return result == LIBDEFLATE_SUCCESS && consumed == input.size();
}

// This client's files inflated piece by piece, the next one on another thread
// while the walk reads the last. Throws NotPieces.
class PieceInflater {
public:
    PieceInflater(CompressedInput& input, qint64 maxPayloadSize)
        : input_(input), maxPayloadSize_(maxPayloadSize) {
        // A zlib header for deflate without a preset dictionary, and room for
        // the checksum.
        if (input.Size() < 2 + 4)
            throw NotPieces{};
        const auto* b = reinterpret_cast<const uchar*>(input.Bytes(0, 2));
        if ((b[0] & 0x0F) != 8 || (b[0] >> 4) > 7 || ((b[0] << 8) | b[1]) % 31 != 0 ||
            (b[1] & 0x20))
            throw NotPieces{};
        streamEnd_ = input.Size() - 4;
        ahead_ = std::async(std::launch::async, [this] { return Decode(2); });
    }
    ~PieceInflater() {
        if (ahead_.valid())
            ahead_.wait();
    }

    bool Next(const char*& data, qsizetype& size) {
        if (!ahead_.valid()) {
            const auto* t = reinterpret_cast<const uchar*>(input_.Bytes(streamEnd_, 4));
            if (adler_ != qFromBigEndian<quint32>(t))
                throw NotPieces{};
            return false;
        }
        // The last piece's buffer goes to the one after next.
        std::vector<char> last = std::move(current_.bytes);
        current_ = ahead_.get();
        spare_ = std::move(last);
        if (!current_.ok)
            throw NotPieces{};
        const CheckedCache::Piece& piece = current_.piece;
        pieces_.push_back(piece);
        adler_ = quint32(adler32_combine(adler_, piece.adler, z_off_t(piece.inflatedSize)));
        total_ += piece.inflatedSize;
        if (total_ > maxPayloadSize_)
            throw NotPieces{};
        if (!piece.last)
            ahead_ = std::async(std::launch::async, [this, at = piece.to] { return Decode(at); });
        data = current_.bytes.data();
        size = piece.inflatedSize;
        return true;
    }

    std::vector<CheckedCache::Piece> TakePieces() { return std::move(pieces_); }
    qint64 Total() const { return total_; }

private:
    struct Decoded {
        CheckedCache::Piece piece;
        std::vector<char> bytes;
        bool ok = false;
    };

    // Where the next join at or after `search` ends, looked for a few
    // megabytes at a time up to `limit`; -1 when there is none.
    qint64 NextJoin(qint64 from, qint64 search, qint64 limit) {
        while (search < limit) {
            const qint64 span = std::min<qint64>(limit - search, kSearchStep);
            const char* bytes = input_.Bytes(from, search + span - from);
            const void* join = memmem(bytes + (search - from), size_t(span), kJoin, 4);
            if (join)
                return from + (static_cast<const char*>(join) - bytes) + 4;
            if (search + span >= limit)
                break;
            search += span - 3;
        }
        return -1;
    }

    // The piece that starts at `from`: it ends at the first join after it
    // that leaves it whole on its own, or at the stream's end.
    Decoded Decode(qint64 from) {
        Decoded d;
        d.bytes = std::move(spare_);
        const Decompressor decompressor = NewDecompressor();
        std::vector<char>& input = input_bytes_;
        const qint64 limit = std::min(streamEnd_, from + kLongestPiece);
        qint64 search = from;
        for (int attempt = 0; attempt < kMaxFalseJoins && from < streamEnd_; ++attempt) {
            CheckedCache::Piece piece;
            piece.from = from;
            piece.to = NextJoin(from, search, limit);
            piece.last = piece.to < 0;
            if (piece.last && limit < streamEnd_)
                return d; // longer than any piece of the writer's
            if (piece.last)
                piece.to = streamEnd_;
            const char* bytes = input_.Bytes(from, piece.to - from);
            qsizetype room = kFirstGuess;
            size_t produced = 0;
            for (;;) {
                // Only grown: the bytes past the piece are never read.
                if (d.bytes.size() < size_t(room))
                    d.bytes.resize(size_t(room));
                if (InflatePiece(decompressor.get(), bytes, piece, input, d.bytes.data(), room,
                                 &produced)) {
                    piece.inflatedSize = qsizetype(produced);
                    piece.adler = quint32(libdeflate_adler32(1, d.bytes.data(), produced));
                    d.piece = piece;
                    d.ok = true;
                    return d;
                }
                if (produced <= size_t(room) || room >= kLargestInflatedPiece)
                    break;
                room *= 2;
            }
            if (piece.last)
                return d;
            search = piece.to - 3; // past the start of this false join
        }
        return d;
    }

    CompressedInput& input_;
    const qint64 maxPayloadSize_;
    qsizetype streamEnd_ = 0;
    std::future<Decoded> ahead_;
    Decoded current_;
    std::vector<char> spare_;       // handed from Next to the Decode it starts
    std::vector<char> input_bytes_; // Decode's, one at a time
    std::vector<CheckedCache::Piece> pieces_;
    quint32 adler_ = 1;
    qint64 total_ = 0;
};

CheckedCache Walk(const ChunkSource& source, const QString& version) {
    PayloadStreamReader reader(source);
    PayloadWalk walk(reader);
    CheckedCache checked;
    walk.Header(checked.header);
    if (checked.header.DatabaseVersion.Text() != version)
        return checked;
    CatalogueCache scratch;
    walk.Sections(scratch, nullptr);
    checked.walked = true;
    return checked;
}

} // namespace

ZlibStreamInflater::ZlibStreamInflater(CompressedInput& input, qint64 maxPayloadSize)
    : input_(input), maxPayloadSize_(maxPayloadSize), buffer_(size_t(kChunkSize)) {
    if (inflateInit2(&zs_, 15) != Z_OK)
        Damaged(QStringLiteral("compressed data is invalid"));
}

ZlibStreamInflater::~ZlibStreamInflater() {
    inflateEnd(&zs_);
}

bool ZlibStreamInflater::Next(const char*& data, qsizetype& size) {
    if (finished_)
        return false;
    zs_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
    zs_.avail_out = uInt(buffer_.size());
    for (;;) {
        // Fed a megabyte at a time.
        if (zs_.avail_in == 0 && fed_ < input_.Size()) {
            const qint64 slice = std::min<qint64>(input_.Size() - fed_, qint64(1) << 20);
            zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input_.Bytes(fed_, slice)));
            zs_.avail_in = uInt(slice);
            fed_ += slice;
        }
        const uInt before = zs_.avail_in;
        const uInt room = zs_.avail_out;
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        consumed_ += before - zs_.avail_in;
        produced_ += room - zs_.avail_out;
        if (rc == Z_NEED_DICT)
            Damaged(QStringLiteral("the compressed data asks for a preset dictionary"));
        if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
            Damaged(QStringLiteral("compressed data is invalid near offset %1 (%2)")
                        .arg(QString::number(consumed_),
                             QString::fromLatin1(zs_.msg ? zs_.msg : "zlib error")));
        if (produced_ > maxPayloadSize_)
            Damaged(QStringLiteral("it inflates to more than %1 bytes")
                        .arg(QString::number(maxPayloadSize_)));
        if (rc == Z_STREAM_END) {
            finished_ = true;
            if (consumed_ < input_.Size())
                Damaged(QStringLiteral("%1 bytes follow the compressed data at offset %2")
                            .arg(QString::number(input_.Size() - consumed_),
                                 QString::number(consumed_)));
            break;
        }
        if (zs_.avail_out == 0)
            break;
        if (zs_.avail_in == 0 && fed_ == input_.Size())
            Damaged(consumed_ == 0 ? QStringLiteral("the file is empty")
                                   : QStringLiteral("compressed data ends early at offset %1")
                                         .arg(QString::number(consumed_)));
        if (rc == Z_BUF_ERROR && zs_.avail_in > 0)
            Damaged(QStringLiteral("the decompressor stopped at offset %1")
                        .arg(QString::number(consumed_)));
    }
    data = buffer_.data();
    size = qsizetype(buffer_.size() - zs_.avail_out);
    return true;
}

FileInput::FileInput(QFile& file, qint64 readAhead)
    : file_(file), readAhead_(readAhead), size_(file.size()) {
    file_.seek(0);
}

const char* FileInput::Bytes(qint64 from, qint64 length) {
    if (from < 0 || from + length > size_)
        throw CacheError("Cannot read the catalogue cache: the file changed while it was read");
    // A second reading, after the quick one gave up, starts again at the top.
    if (from < start_) {
        window_.clear();
        start_ = from;
    }
    const qint64 end = start_ + qint64(window_.size());
    if (from + length > end) {
        // What lies before `from` is let go; then on to the end asked for,
        // and a few megabytes more while at it.
        const qint64 keep = std::max<qint64>(end - from, 0);
        if (keep > 0)
            std::memmove(window_.data(), window_.data() + (from - start_), size_t(keep));
        else if (!file_.seek(from))
            throw CacheError(
                QString(QStringLiteral("Cannot read the catalogue cache: ") + file_.errorString())
                    .toStdString(),
                errno);
        window_.resize(size_t(keep));
        start_ = from;
        const qint64 more = std::min(std::max(length - keep, readAhead_), size_ - (from + keep));
        window_.resize(size_t(keep + more));
        const qint64 got = file_.read(window_.data() + keep, more);
        const int code = got < 0 ? errno : 0; // Qt keeps no errno of its own
        if (got != more)
            throw CacheError(QString(QStringLiteral("Cannot read the catalogue cache: ") +
                                     (got < 0 ? file_.errorString()
                                              : QStringLiteral("the file changed while it was "
                                                               "read")))
                                 .toStdString(),
                             code);
    }
    return window_.data() + (from - start_);
}

PayloadPrefix ReadPayloadPrefix(CompressedInput& input, const QString& version) {
    using namespace cache_format;
    // One chunk more: the chunk that holds the count may run on into the items.
    ZlibStreamInflater stream(input, kMaxItemsStart + ZlibStreamInflater::kChunkSize);
    PayloadStreamReader reader(
        [&](const char*& data, qsizetype& size) { return stream.Next(data, size); });
    PayloadWalk walk(reader);
    PayloadPrefix prefix;
    walk.Header(prefix.header);
    if (!version.isEmpty() && prefix.header.DatabaseVersion.Text() != version)
        return prefix;
    prefix.versionRead = true;
    const quint32 items = walk.ItemCountAfterNames();
    const qint64 itemsStart = reader.Offset();
    if (itemsStart > kMaxItemsStart)
        Damaged(QStringLiteral("the product types and names take %1 bytes, more than %2")
                    .arg(QString::number(itemsStart), QString::number(kMaxItemsStart)));
    prefix.cap = PayloadCap(itemsStart, items);
    return prefix;
}

void CheckCacheFile(QFile& file, const QString& version) {
    FileInput input(file);
    const PayloadPrefix prefix = ReadPayloadPrefix(input, version);
    if (!prefix.versionRead)
        throw CacheDamaged(QStringLiteral("it holds catalogue format %1, not %2")
                               .arg(prefix.header.DatabaseVersion.Text(), version)
                               .toStdString());
    CheckCacheStream(input, version, prefix.cap);
}

CheckedCache CheckCacheStream(const QByteArray& fileBytes, const QString& version,
                              qint64 maxPayloadSize) {
    MemoryInput input(fileBytes);
    return CheckCacheStream(input, version, maxPayloadSize);
}

CheckedCache CheckCacheStream(CompressedInput& input, const QString& version,
                              qint64 maxPayloadSize) {
    // Damage found on the fast way is looked at again the sure way, which
    // also names it as a load would.
    try {
        PieceInflater pieces(input, maxPayloadSize);
        CheckedCache checked = Walk(
            [&](const char*& data, qsizetype& size) { return pieces.Next(data, size); }, version);
        if (checked.walked) {
            checked.pieces = pieces.TakePieces();
            checked.payloadSize = pieces.Total();
        }
        return checked;
    } catch (const NotPieces&) {
    } catch (const CacheDamaged&) {
    }
    ZlibStreamInflater whole(input, maxPayloadSize);
    CheckedCache checked =
        Walk([&](const char*& data, qsizetype& size) { return whole.Next(data, size); }, version);
    checked.payloadSize = whole.Produced();
    return checked;
}

QByteArray InflateCheckedCache(const QByteArray& fileBytes, const CheckedCache& checked) {
    if (checked.pieces.empty())
        return InflateCache(fileBytes, {}, std::max<qint64>(checked.payloadSize, 1));
    QByteArray payload;
    payload.resize(qsizetype(checked.payloadSize));
    AdviseLargePages(payload.data(), size_t(payload.size()));
    std::vector<qsizetype> offsets;
    qsizetype offset = 0;
    for (const CheckedCache::Piece& piece : checked.pieces) {
        offsets.push_back(offset);
        offset += piece.inflatedSize;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        try {
            const Decompressor d = NewDecompressor();
            std::vector<char> input;
            for (size_t i; (i = next++) < checked.pieces.size() && !failed;) {
                const CheckedCache::Piece& piece = checked.pieces[i];
                size_t produced = 0;
                char* out = payload.data() + offsets[i];
                if (!InflatePiece(d.get(), fileBytes.constData() + piece.from, piece, input, out,
                                  piece.inflatedSize, &produced) ||
                    qsizetype(produced) != piece.inflatedSize ||
                    libdeflate_adler32(1, out, produced) != piece.adler)
                    failed = true;
            }
        } catch (...) {
            failed = true;
        }
    };
    std::thread other;
    if (QThread::idealThreadCount() > 1)
        other = std::thread(work);
    work();
    if (other.joinable())
        other.join();
    if (failed)
        Damaged(QStringLiteral("the file no longer inflates as it did when it was checked"));
    return payload;
}
