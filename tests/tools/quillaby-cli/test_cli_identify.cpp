// `quillaby-cli identify`, run as a process against a cache written by the
// catalogue's own writer: the lines and the JSON document against `hash` on
// the same files, the Submit.list it appends to as the list reads it, and the
// exit statuses.

#include "support/cache_fixtures.h"
#include "support/cli_runner.h"

#include "submission/submit_list.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The digests stay as the text `hash` printed, so they compare without conversion. The order of
// the fields matters: HashDigests fills them by position from the columns of a line.
struct Digests {
    QString sha1, crc, ed2k, size;
};

// The QTest macros return from the function they stand in, so a failure here marks the test failed
// but does not by itself stop the caller.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// A file that cannot be opened reads as empty, just like a file with no content.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Relative names in `args` resolve against `dir`, and the tool prints them as given, which lets
// the tests expect short fixed paths.
CliRun RunIn(const QString& dir, const QStringList& args, bool noRoom = false) {
    CliOptions options;
    options.workingDirectory = dir;
    options.noRoom = noRoom;
    return RunCli(args, options);
}

// `hash`'s own digests of each file, by path as printed.
QHash<QString, Digests> HashDigests(const QString& dir, const QStringList& files) {
    QHash<QString, Digests> digests;
    const CliRun run = RunIn(dir, QStringList{"hash"} + files);
    // A function that returns a value cannot use QVERIFY, so a failed run only warns here; the
    // files it did not print are missing from the result.
    if (run.exitCode != 0)
        qWarning("%s", qPrintable(Describe(run)));
    for (const QString& line : run.Out().split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(' ');
        // The first four fields are the digests and the size; the rest is the path, joined again
        // because it may hold spaces. "sub/name with spaces.txt" splits into three parts, fields 4
        // to 6, and comes back whole.
        digests[f.mid(4).join(' ')] = {f[0], f[1], f[2], f[3]};
    }
    return digests;
}

// Builds an item around a file's digests. The type's text is set directly and both IDs are fixed
// at 1, so items differ only in what the caller passes.
ItemDetails Item(quint32 id, const Digests& d, const QString& name, const QString& type,
                 quint32 lcid) {
    ItemDetails i;
    i.ID = id;
    i.DetailsName = name;
    i.FileName = name + ".iso";
    i.SHA1 = d.sha1;
    i.ISOCRC = d.crc;
    i.FileID = d.ed2k;
    i.FileSize = d.size;
    i.LCID = lcid;
    i.ProductTypeID = 1;
    i.ProductNameID = 1;
    i.ProductType = type;
    return i;
}

// The relative name works only with the fixture's folder as the working directory, as
// RunIn(dir_.path(), ...) sets it.
const QStringList kCache{"--cache", "LocalCache.db"};

} // namespace

// initTestCase builds the files and caches once and the other slots share them, so a slot must
// leave them as they were; lists to be written go into folders of their own. The digests in the
// cache come from `hash`, so a file is found only if `identify` computes the same ones.
class TestCliIdentify : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void run_data();
    void run();
    void jsonAgreesWithHash();
    void submitListAppends_data();
    void submitListAppends();
    void submitListFailures();
    void namesOutsideTheEncoding();
    void defaultCacheIsBesideTheProgram();

private:
    QString Path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    // Filled by initTestCase for the cache's items; tests that need other files call HashDigests
    // again.
    QHash<QString, Digests> digests_;
    // This name and the next go both into the cache and into the expected output, so the two
    // cannot drift apart.
    const QString skylane_ = invented::Name(invented::kSkylane, invented::kWave6, invented::kGuild);
    const QString pack_ = invented::Name(invented::kSkylane, invented::kWave6, "中文 Pack");
};

// The order matters: the files must exist before they are hashed, and the digests must be known
// before the cache is written.
void TestCliIdentify::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkpath("tree/sub"));
    WriteFile(Path("digits.txt"), "123456789");
    WriteFile(Path("empty"), {});
    WriteFile(Path("unknown.bin"), "in no catalogue");
    WriteFile(Path("other-crc.bin"), "its SHA1 is an item's, its CRC is not");
    WriteFile(Path("forge.bin"), "a name with a line break");
    WriteFile(Path("tree/a-unknown.bin"), "in no catalogue either");
    WriteFile(Path("tree/sub/pack.cab"), "every language");
    WriteFile(Path("tree/z.iso"), "a language the cache does not name");
    digests_ = HashDigests(dir_.path(), {"digits.txt", "unknown.bin", "other-crc.bin", "forge.bin",
                                         "tree/sub/pack.cab", "tree/z.iso"});
    // Looking up a missing path with [] would quietly give empty digests, and the item made from
    // them would match no file. This stops the setup first.
    QCOMPARE(digests_.size(), 6);

    CatalogueCache c;
    c.Header.DatabaseVersion.Set(1, 0, 0, 12);
    c.items.Add(Item(1, digests_["digits.txt"], skylane_, invented::kOperatingSystems, 1033));
    // A second item of the same file: the first in list order is the one told.
    c.items.Add(Item(2, digests_["digits.txt"], "Later copy", invented::kGames, 2052));
    // LCID 0 has no entry in localNames and is expected as "Multilingual | Language Pack".
    c.items.Add(Item(3, digests_["tree/sub/pack.cab"], pack_, invented::kLanguagePacks, 0));
    // 1041 is left out of localNames on purpose for the test: the output must then show the number
    // itself, "Kite (Games, 1041)".
    c.items.Add(Item(4, digests_["tree/z.iso"], "Kite", invented::kGames, 1041));
    c.items.Add(
        Item(5, digests_["forge.bin"], "Two\nlines\\\x1b[2J", invented::kDeveloperTools, 1033));
    // A copy, so that digests_ keeps the file's true CRC. The item has the right SHA1 and a wrong
    // CRC, which must not be enough for a match.
    Digests otherCrc = digests_["other-crc.bin"];
    otherCrc.crc = "00000000";
    c.items.Add(Item(6, otherCrc, "Same SHA1", invented::kGames, 1033));
    c.localNames.Add({"English (United States)", 1033});
    c.localNames.Add({QString::fromUtf8("中文(中国)"), 2052});
    WriteCacheFile(Path("LocalCache.db"), c);

    // A complete cache from the same writer, one format number higher, so the refusal is about the
    // format and not about damage.
    CatalogueCache newer;
    newer.Header.DatabaseVersion.Set(1, 0, 0, 13);
    WriteCacheFile(Path("newer.db"), newer);
    // The first 40 bytes of the good cache stand for a file cut short.
    WriteFile(Path("damaged.db"), ReadFile(Path("LocalCache.db")).left(40));
}

// The rows fix the exit statuses: 0 when every file is found, 1 when some are not, 2 for a usage
// error, 3 when something could not be read. 3 outranks 1: the row with nothing-here also has a
// file not found and still expects 3.
void TestCliIdentify::run_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err"); // expected in stderr
    QTest::addColumn<int>("exitCode");

    const QByteArray digits = "digits.txt: found: " + skylane_.toUtf8() +
                              " (Operating Systems, English (United States))\n";
    QTest::newRow("every file found")
        << kCache + QStringList{"digits.txt"} << digits << QByteArray() << 0;
    // Arguments keep their order, and the folder's files are sorted by whole path, so sub/pack.cab
    // comes between a-unknown.bin and z.iso.
    QTest::newRow("a folder walked, its files sorted")
        << kCache + QStringList{"tree", "digits.txt"}
        << "tree/a-unknown.bin: not found\n"
           "tree/sub/pack.cab: found: " +
               pack_.toUtf8() +
               " (Language Packs, Multilingual | Language Pack)\n"
               "tree/z.iso: found: Kite (Games, 1041)\n" +
               digits
        << QByteArray() << 1;
    QTest::newRow("not found: unknown, empty, an item's SHA1 with another CRC")
        << kCache + QStringList{"unknown.bin", "empty", "other-crc.bin"}
        << QByteArray("unknown.bin: not found\nempty: not found\nother-crc.bin: not found\n")
        << QByteArray() << 1;
    // The leading backslash marks an escaped line, as in `hash`. The line break becomes \n. The
    // name's own backslash is doubled, and the escape character, written as \x1b, has its
    // backslash doubled too, which makes the four backslashes before x1b.
    QTest::newRow("the catalogue's texts forge no line and reach no terminal")
        << kCache + QStringList{"forge.bin"}
        << QByteArray("\\forge.bin: found: Two\\nlines\\\\\\\\x1b[2J (Developer Tools, "
                      "English (United States))\n")
        << QByteArray() << 0;
    QTest::newRow("a file that cannot be read: the others still told")
        << kCache + QStringList{"digits.txt", "nothing-here", "unknown.bin"}
        << digits + "unknown.bin: not found\n"
        << QByteArray("quillaby-cli identify: nothing-here: No such file or directory\n") << 3;
    QTest::newRow("missing cache")
        << QStringList{"--cache", "missing.db", "digits.txt"} << QByteArray()
        << QByteArray("missing.db: No such file or directory") << 3;
    QTest::newRow("damaged cache") << QStringList{"--cache", "damaged.db", "digits.txt"}
                                   << QByteArray() << QByteArray("Damaged catalogue cache") << 3;
    QTest::newRow("cache of another format")
        << QStringList{"--cache", "newer.db", "digits.txt"} << QByteArray()
        << QByteArray("newer.db is of another format than 1.0.0.12") << 3;
    QTest::newRow("cache that is a folder")
        << QStringList{"--cache", "tree", "digits.txt"} << QByteArray()
        << QByteArray("Cannot open the catalogue cache") << 3;
    QTest::newRow("no PATH") << kCache << QByteArray() << QByteArray("PATH... is missing") << 2;
    QTest::newRow("unknown option") << kCache + QStringList{"--fast", "digits.txt"} << QByteArray()
                                    << QByteArray("unknown option '--fast'") << 2;
    // The PATH is there and --cache may be left out, so the missing value is the only thing wrong.
    QTest::newRow("option value missing")
        << QStringList{"digits.txt", "--submit-list"} << QByteArray() << QByteArray("usage:") << 2;
}

void TestCliIdentify::run() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, exitCode);

    const CliRun run = RunIn(dir_.path(), QStringList{"identify"} + args);
    const QString mismatch = RunMismatch(run, out, err, exitCode);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// One document: every file with `hash`'s digests, found ones with their item.
void TestCliIdentify::jsonAgreesWithHash() {
    // The cache is named by its full path because the document is expected to repeat it. The two
    // unknown files make the exit status 1.
    const CliRun run = RunIn(dir_.path(), {"identify", "--json", "--cache", Path("LocalCache.db"),
                                           "unknown.bin", "tree", "digits.txt"});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QByteArray());
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document["cache"].toString(), Path("LocalCache.db"));

    // The expected order: the arguments as given, with the folder replaced in its place by its
    // sorted files.
    const QStringList paths{"unknown.bin", "tree/a-unknown.bin", "tree/sub/pack.cab", "tree/z.iso",
                            "digits.txt"};
    // Hashed again because digests_ has no entry for tree/a-unknown.bin.
    const QHash<QString, Digests> hashed = HashDigests(dir_.path(), paths);
    const QJsonArray files = document["files"].toArray();
    QCOMPARE(files.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QJsonObject f = files[i].toObject();
        // On a const hash, [] returns a value, not a reference into the hash; binding it to a
        // const reference keeps it alive for the loop's body.
        const Digests& d = hashed[paths[i]];
        QCOMPARE(f["path"].toString(), paths[i]);
        QCOMPARE(f["sha1"].toString(), d.sha1);
        QCOMPARE(f["crc"].toString(), d.crc);
        QCOMPARE(f["ed2k"].toString(), d.ed2k);
        // The document holds the size as a number and `hash` prints text, so one side is
        // converted.
        QCOMPARE(QString::number(f["size"].toInteger()), d.size);
    }
    // keys() comes sorted, hence the alphabetical list. Comparing all of it shows that a file not
    // found carries no name, type, language or lcid.
    QCOMPARE(files[0].toObject().keys(),
             (QStringList{"crc", "ed2k", "found", "path", "sha1", "size"}));
    QCOMPARE(files[0].toObject()["found"], QJsonValue(false));
    // Index 4 is digits.txt, which two items share; the name checked below is the first item's,
    // not "Later copy".
    const QJsonObject found = files[4].toObject();
    QCOMPARE(found["found"], QJsonValue(true));
    QCOMPARE(found["name"].toString(), skylane_);
    QCOMPARE(found["type"].toString(), QStringLiteral("Operating Systems"));
    QCOMPARE(found["language"].toString(), QStringLiteral("English (United States)"));
    QCOMPARE(found["lcid"].toInt(), 1033);
}

// What the list held before: nothing, the window's own file, a last line
// whose break was cut off, lines ending in LF alone.
void TestCliIdentify::submitListAppends_data() {
    QTest::addColumn<QByteArray>("before");
    // A list line is the check value of its fields, a comma, then the same fields.
    const QByteArray first = (SubmitVerify("A,B,C,1") + ",A,B,C,1").toLatin1();
    const QByteArray last = (SubmitVerify("D,E,F,2") + ",D,E,F,2").toLatin1();
    QTest::newRow("no list yet") << QByteArray();
    QTest::newRow("the window's list") << first + "\r\n" + last + "\r\n";
    // The tool must end this line before adding its own, or the old last line and the first new
    // one would run together.
    QTest::newRow("last line without its break") << first + "\r\n" + last;
    QTest::newRow("LF line endings") << first + "\n" + last + "\n";
}

void TestCliIdentify::submitListAppends() {
    QFETCH(QByteArray, before);
    const QString list = Path("lists/Submit.list");
    QVERIFY(QDir().mkpath(Path("lists")));
    // The rows share one path, so the list left by the row before has to go.
    QFile::remove(list);
    if (!before.isEmpty())
        WriteFile(list, before);
    SubmitList reader(list);
    // Loading must succeed for a list that does not exist yet too, giving no lines.
    QVERIFY(reader.LoadSubmitList());
    const QStringList oldLines = reader.Lines();

    // unknown.bin is given twice to show that it is added once; digits.txt is in the catalogue and
    // must not be added.
    const QStringList args = QStringList{"identify", "--submit-list", list} + kCache +
                             QStringList{"unknown.bin", "digits.txt", "tree", "unknown.bin"};
    const CliRun run = RunIn(dir_.path(), args);
    QVERIFY2(run.exitCode == 1, qPrintable(Describe(run)));
    QVERIFY(run.err.isEmpty());

    // The files not found, in the order told, each once, and nothing else.
    QVERIFY(reader.LoadSubmitList());
    const QStringList lines = reader.Lines();
    // What was listed before must still come first, unchanged and in the same order.
    QCOMPARE(lines.mid(0, oldLines.size()), oldLines);
    const QHash<QString, Digests> hashed =
        HashDigests(dir_.path(), {"unknown.bin", "tree/a-unknown.bin"});
    const QStringList added = lines.mid(oldLines.size());
    // Of the files given and walked, only unknown.bin and tree/a-unknown.bin are in no item.
    QCOMPARE(added.size(), 2);
    for (qsizetype i = 0; i < added.size(); ++i) {
        QVERIFY2(SubmitLineVerifies(added[i]), qPrintable(added[i]));
        const SubmitFileInfo info = ParseSubmitLine(added[i]);
        const Digests& d = hashed[i == 0 ? "unknown.bin" : "tree/a-unknown.bin"];
        QCOMPARE(info.SHA1, d.sha1);
        QCOMPARE(info.ISOCRC, d.crc);
        QCOMPARE(info.FileID, d.ed2k);
        QCOMPARE(info.FileSize, d.size);
    }

    // Told again, the same files add nothing.
    const QByteArray after = ReadFile(list);
    // The status stays 1: being on the list does not make a file found in the catalogue.
    QCOMPARE(RunIn(dir_.path(), args).exitCode, 1);
    // Comparing bytes rather than parsed lines also catches a stray line break or a rewritten
    // ending.
    QCOMPARE(ReadFile(list), after);
}

void TestCliIdentify::submitListFailures() {
    const QString list = Path("full/Submit.list");
    QVERIFY(QDir().mkpath(Path("full")));
    // The list starts with a line in it, so that a failed write which cut or emptied the file
    // would show.
    const QByteArray before = (SubmitVerify("A,B,C,1") + ",A,B,C,1\r\n").toLatin1();
    WriteFile(list, before);

    // No room on the disk: the reason is told and the list is left whole.
    CliRun run =
        RunIn(dir_.path(),
              QStringList{"identify", "--submit-list", list} + kCache + QStringList{"unknown.bin"},
              /*noRoom=*/true);
    QCOMPARE(run.exitCode, 3);
    // The result was already printed when writing the list failed, so the status is the only thing
    // on the way out that changes from 1 to 3.
    QCOMPARE(run.out, QByteArray("unknown.bin: not found\n"));
    QVERIFY2(run.err.contains("File too large"), run.err.constData());
    QCOMPARE(ReadFile(list), before);

    // A list that cannot be read stops the run before any file is told.
    run = RunIn(dir_.path(), QStringList{"identify", "--submit-list", "tree"} + kCache +
                                 QStringList{"unknown.bin"});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains("Cannot read tree: "), run.err.constData());
    // No file of this name may be left beside the list after the refusal.
    QVERIFY(!QFile::exists(Path("tree.added")));
}

// Names met in a walk are read by their own bytes and printed as they are; a
// folder named on the command line must be spelled in the system's encoding,
// and one that is not is told, not passed over.
void TestCliIdentify::namesOutsideTheEncoding() {
    // The paths are built as bytes and handed to the POSIX calls, since \xff and \xfe are not
    // valid UTF-8 and would not survive as a QString.
    const QByteArray root = QFile::encodeName(dir_.path());
    const QByteArray folder = root + "/odd";
    const QByteArray file = folder + "/bad\xff.txt";
    const QByteArray badFolder = root + "/bad\xfe";
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    QCOMPARE(::mkdir(badFolder.constData(), 0700), 0);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    // The same content as digits.txt, so the file is found as that item and the output line shows
    // its odd name.
    QCOMPARE(::write(fd, "123456789", 9), ssize_t(9));
    ::close(fd);
    // The temporary folder's clean-up cannot spell these names.
    const auto remove = qScopeGuard([&] {
        ::unlink(file.constData());
        ::rmdir(badFolder.constData());
    });
    QProcess cli;
    cli.setWorkingDirectory(dir_.path());
    // The shell hands the bytes on as they are; QProcess would encode text.
    cli.start("/bin/sh",
              {"-c", "exec \"$0\" identify --cache LocalCache.db odd \"$(printf 'bad\\376')\"",
               CliPath()});
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.readAllStandardOutput(), "odd/bad\xff.txt: found: " + skylane_.toUtf8() +
                                              " (Operating Systems, English (United States))\n");
    const QByteArray err = cli.readAllStandardError();
    QVERIFY2(err.startsWith("quillaby-cli identify: bad\xfe/: a folder named outside the system's "
                            "encoding cannot be walked"),
             err.constData());
    // The folder that could not be walked decides the status, although the file in the other
    // folder was found.
    QCOMPARE(cli.exitCode(), 3);
}

// Without --cache the cache is the one in the program's folder, where the
// window keeps it.
void TestCliIdentify::defaultCacheIsBesideTheProgram() {
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    // The canonical path has no symbolic links, so it can be compared with the path in the tool's
    // error message below.
    const QDir program(QFileInfo(temporary.path()).canonicalFilePath());
    const QString copy = program.filePath("quillaby-cli");
    // Running a copy moves the program's folder to a place where the test decides whether a cache
    // exists.
    QVERIFY(QFile::copy(CliPath(), copy));
    QVERIFY(QFile::copy(Path("LocalCache.db"), program.filePath("LocalCache.db")));
    QProcess cli;
    cli.setWorkingDirectory(dir_.path());
    cli.setProcessEnvironment(CliEnvironment());
    cli.start(copy, {"identify", "digits.txt"});
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.readAllStandardError(), QByteArray());
    QVERIFY(cli.readAllStandardOutput().startsWith("digits.txt: found: "));
    QCOMPARE(cli.exitCode(), 0);

    // The working directory still holds a LocalCache.db of its own. With the copy beside the
    // program gone, a tool that looked in the working directory would succeed, and the checks
    // below would fail.
    QVERIFY(QFile::remove(program.filePath("LocalCache.db")));
    // The same QProcess starts again and keeps its working directory and environment, so only the
    // missing cache differs from the first run.
    cli.start(copy, {"identify", "digits.txt"});
    QVERIFY(cli.waitForFinished(10000));
    QVERIFY(cli.readAllStandardError().contains(
        QFile::encodeName(program.filePath("LocalCache.db")) + ": No such file or directory"));
    QCOMPARE(cli.exitCode(), 3);
}

QTEST_GUILESS_MAIN(TestCliIdentify)
#include "test_cli_identify.moc"
