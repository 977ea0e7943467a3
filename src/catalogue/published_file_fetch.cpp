#include "catalogue/published_file_fetch.h"

#include "platform/atomic_save.h"
#include "platform/display_format.h"
#include "platform/regular_file.h"
#include "platform/system_error.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cctype>

bool IsWebAddress(const QUrl& url) {
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

namespace {

constexpr int kMaxRedirects = 5;
// What Qt holds of the body before we take it: the body never sits in memory.
constexpr qint64 kPiece = 64 * 1024;
constexpr int kStopPollMs = 100;
// The slowest a whole transfer may be on average, past the wait for its first
// bytes: the time limit is reset by every byte, so a server dripping a byte
// at a time would otherwise hold the update for ever. Below it, reading the
// rows is the better way anyway.
constexpr qint64 kLowestBytesPerSecond = 64 * 1024;
// A bundle of authorities is a few hundred kilobytes at most.
constexpr qint64 kMaxAuthorityFile = 4 * 1024 * 1024;

// The address as the status line shows it: never its user and password,
// nor a query, which may hold a signed address's key.
QString Shown(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

bool IsHexDigest(const QByteArray& digest) {
    return digest.size() == 64 && std::all_of(digest.begin(), digest.end(),
                                              [](char c) { return std::isxdigit(uchar(c)); });
}

// What is wrong with the database's row itself, found before anything is opened.
QString RowProblem(const PublishedFileFetch& fetch, const QUrl& url) {
    if (!IsWebAddress(url)) {
        return url.isValid() && !url.scheme().isEmpty()
                   ? QStringLiteral("The published file's address %1 is not an http or https "
                                    "address")
                         .arg(Shown(url))
                   : QStringLiteral("The published file's address is not an http or https address");
    }
    if (fetch.size < 0)
        return QStringLiteral("The published file's size is negative");
    if (!IsHexDigest(fetch.sha256))
        return QStringLiteral("The published file's SHA-256 is not 64 hexadecimal digits");
    return {};
}

// The extra authorities of `path`, or the reason they cannot be had.
QString LoadAuthorities(const QString& path, QList<QSslCertificate>* authorities) {
    QFile file;
    QString error;
    if (!OpenRegularFileForReading(path, file, &error))
        return QStringLiteral("Cannot read the certificate authority file %1: %2").arg(path, error);
    const QByteArray pem = file.read(kMaxAuthorityFile + 1);
    if (pem.size() > kMaxAuthorityFile)
        return QStringLiteral("The certificate authority file %1 is too large").arg(path);
    *authorities = QSslCertificate::fromData(pem, QSsl::Pem);
    if (authorities->isEmpty())
        return QStringLiteral("The certificate authority file %1 holds no PEM certificate")
            .arg(path);
    return {};
}

QNetworkRequest MakeRequest(const QUrl& url, const QList<QSslCertificate>& authorities,
                            int timeoutSeconds) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(timeoutSeconds * 1000);
    // The size and digest are of the file's own bytes; a compressed answer
    // would also be inflated by Qt before we could count it.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!authorities.isEmpty()) {
        // Adding to a configuration turns off Qt's loading of the system's
        // authorities when needed, so they are named here as well.
        QSslConfiguration tls = request.sslConfiguration();
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + authorities);
        request.setSslConfiguration(tls);
    }
    return request;
}

// One download into `file`: takes the body as it comes, counts and hashes it,
// and gives up at the first sign that it is not the published file.
class Transfer {
public:
    Transfer(const PublishedFileFetch& fetch, const QUrl& url, AtomicFile& file)
        : fetch_(fetch), url_(url), file_(file), piece_(kPiece, Qt::Uninitialized) {}

    PublishedFileResult Run(QNetworkAccessManager& manager, const QNetworkRequest& request,
                            const std::atomic<bool>* stop);

private:
    void Wait(const std::atomic<bool>* stop);
    void CheckHeaders();
    void ReadAvailable();
    void RefuseWrite();
    void Refuse(const QString& why);
    void Abort();
    int Status() const;
    QString ReplyProblem() const;
    QString StatusProblem(int status) const;
    QString QtProblem() const;
    QString SizeProblem(qint64 bytes) const;
    QString ContentProblem();
    QString CheckWritten();

    const PublishedFileFetch& fetch_;
    const QUrl url_;
    AtomicFile& file_;
    QByteArray piece_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    QNetworkReply* reply_ = nullptr;
    bool headersChecked_ = false;
    qint64 received_ = 0;
    QString refused_;
    bool aborted_ = false;
    QList<QSslError> sslErrors_;
};

PublishedFileResult Transfer::Run(QNetworkAccessManager& manager, const QNetworkRequest& request,
                                  const std::atomic<bool>* stop) {
    reply_ = manager.get(request);
    reply_->setReadBufferSize(kPiece);
    Wait(stop);
    if (refused_.isEmpty() && reply_->error() == QNetworkReply::NoError)
        ReadAvailable(); // what came with the end
    QString why = refused_.isEmpty() ? ReplyProblem() : refused_;
    if (why.isEmpty())
        why = ContentProblem();
    if (why.isEmpty() && fetch_.checkContent)
        why = CheckWritten();
    PublishedFileResult result;
    result.bytes = received_;
    if (why.isEmpty() && !file_.Commit())
        why = file_.Error();
    file_.Abandon();
    result.reason = why;
    result.replaced = why.isEmpty();
    return result;
}

void Transfer::Wait(const std::atomic<bool>* stop) {
    QEventLoop loop;
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [this] { CheckHeaders(); });
    QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] { ReadAvailable(); });
    QObject::connect(reply_, &QNetworkReply::sslErrors, reply_,
                     [this](const QList<QSslError>& errors) { sslErrors_ = errors; });
    QObject::connect(reply_, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const auto checkStop = [this, stop] {
        if (stop && stop->load()) {
            Refuse(QStringLiteral("The download of the published file was stopped"));
            Abort(); // an error status's body too
        }
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, reply_, checkStop);
    const qint64 allowedMs =
        qint64(fetch_.timeoutSeconds) * 1000 + fetch_.size * 1000 / kLowestBytesPerSecond;
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, reply_, [this, allowedMs] {
        Refuse(QStringLiteral("The file at %1 came too slowly: %2 of %3 bytes in %4 seconds")
                   .arg(Shown(url_), FormatGroupedInteger(received_),
                        FormatGroupedInteger(fetch_.size), QString::number(allowedMs / 1000.0)));
        Abort(); // an error status's body too
    });
    whole.start(std::chrono::milliseconds(allowedMs));
    if (stop)
        poll.start(kStopPollMs);
    checkStop();
    if (!reply_->isFinished())
        loop.exec();
}

// The status and the stated length, as soon as they are known: a wrong
// file is refused before any of it is read.
void Transfer::CheckHeaders() {
    if (headersChecked_ || !refused_.isEmpty())
        return;
    const int status = Status();
    if (status >= 300 && status < 400)
        return; // a redirect, which Qt follows or refuses
    headersChecked_ = true;
    // Qt fails an error status's reply itself once its body is in: aborted
    // as well, the reply would be failed twice, which Qt warns about. Its
    // body is let go unread instead.
    if (status >= 400 && refused_.isEmpty()) {
        refused_ = StatusProblem(status);
        return;
    }
    if (status < 200 || status >= 300)
        return Refuse(StatusProblem(status));
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != fetch_.size)
        Refuse(SizeProblem(length.toLongLong()));
}

void Transfer::ReadAvailable() {
    CheckHeaders();
    if (!refused_.isEmpty() && !aborted_)
        reply_->skip(reply_->bytesAvailable());
    if (!headersChecked_ || !refused_.isEmpty())
        return;
    while (reply_->bytesAvailable() > 0) {
        // One byte past the size is enough to refuse the file: no more is read.
        const qint64 want = std::min<qint64>(piece_.size(), fetch_.size + 1 - received_);
        const qint64 got = reply_->read(piece_.data(), want);
        if (got <= 0)
            return;
        received_ += got;
        if (received_ > fetch_.size)
            return Refuse(QStringLiteral("The file at %1 is larger than %2 bytes")
                              .arg(Shown(url_), FormatGroupedInteger(fetch_.size)));
        hash_.addData(QByteArrayView(piece_.constData(), got));
        if (file_.Device().write(piece_.constData(), got) != got)
            return RefuseWrite();
    }
}

void Transfer::RefuseWrite() {
    file_.Abandon(SystemErrorText(file_.WriteErrno()), file_.WriteErrno());
    Refuse(file_.Error());
}

// The first reason wins; the rest of the answer is dropped unread.
void Transfer::Refuse(const QString& why) {
    if (!refused_.isEmpty())
        return;
    refused_ = why;
    Abort();
}

void Transfer::Abort() {
    if (aborted_)
        return;
    aborted_ = true;
    reply_->abort();
}

int Transfer::Status() const {
    return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString Transfer::ReplyProblem() const {
    const QString where = Shown(url_);
    switch (reply_->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::OperationCanceledError: // Qt's time limit, as we never abort unrefused
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Nothing came from %1 for %2 seconds")
            .arg(where)
            .arg(fetch_.timeoutSeconds);
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("%1 redirects more than %2 times").arg(where).arg(kMaxRedirects);
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("%1 redirects from https to http, which is refused").arg(where);
    case QNetworkReply::SslHandshakeFailedError:
        if (!sslErrors_.isEmpty())
            return QStringLiteral("The certificate of %1 is not trusted: %2")
                .arg(where, sslErrors_.first().errorString());
        return QStringLiteral("No secure connection to %1: %2").arg(where, QtProblem());
    default:
        if (Status() >= 400)
            return StatusProblem(Status());
        return QStringLiteral("Cannot fetch %1: %2").arg(where, QtProblem());
    }
    const int status = Status();
    return status >= 200 && status < 300 ? QString() : StatusProblem(status);
}

QString Transfer::StatusProblem(int status) const {
    const QString phrase =
        reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().simplified();
    return QStringLiteral("The server answered %1 %2 for %3")
        .arg(QString::number(status), phrase.left(80), Shown(url_))
        .simplified();
}

// Qt's own text of the failure, unless it would show what Shown leaves out
// of the address or of where it redirected to.
QString Transfer::QtProblem() const {
    const QString text = reply_->errorString();
    for (const QUrl& url : {url_, reply_->url()}) {
        for (const QUrl::ComponentFormattingOption form :
             {QUrl::FullyDecoded, QUrl::FullyEncoded}) {
            for (const QString& secret :
                 {url.userName(form), url.password(form), url.query(form)}) {
                if (!secret.isEmpty() && text.contains(secret))
                    return QStringLiteral("network error %1").arg(int(reply_->error()));
            }
        }
    }
    return text;
}

QString Transfer::SizeProblem(qint64 bytes) const {
    return QStringLiteral("The file at %1 is %2 bytes, not %3")
        .arg(Shown(url_), FormatGroupedInteger(bytes), FormatGroupedInteger(fetch_.size));
}

QString Transfer::ContentProblem() {
    if (received_ != fetch_.size)
        return SizeProblem(received_);
    if (hash_.result().toHex() != fetch_.sha256.toLower())
        return QStringLiteral("The file at %1 is not the published file: its SHA-256 differs")
            .arg(Shown(url_));
    return {};
}

QString Transfer::CheckWritten() {
    QFile written;
    if (!file_.OpenWritten(written))
        return QStringLiteral("The file from %1 cannot be read back: %2")
            .arg(Shown(url_), written.errorString());
    return fetch_.checkContent(written);
}

} // namespace

PublishedFileResult FetchPublishedFile(const PublishedFileFetch& fetch,
                                       const std::atomic<bool>* stop) {
    PublishedFileResult result;
    const QUrl url(fetch.address, QUrl::StrictMode);
    result.reason = RowProblem(fetch, url);
    QList<QSslCertificate> authorities;
    if (result.reason.isEmpty() && !fetch.caFile.isEmpty())
        result.reason = LoadAuthorities(fetch.caFile, &authorities);
    if (!result.reason.isEmpty())
        return result;
    AtomicFile file(fetch.destination);
    if (!file.IsOpen()) {
        result.reason = file.Error();
        return result;
    }
    // A limit of 0 would mean none, and a server could keep us for ever.
    PublishedFileFetch bounded = fetch;
    bounded.timeoutSeconds = std::clamp(fetch.timeoutSeconds, 1, 86400);
    QNetworkAccessManager manager;
    Transfer transfer(bounded, url, file);
    return transfer.Run(manager, MakeRequest(url, authorities, bounded.timeoutSeconds), stop);
}
