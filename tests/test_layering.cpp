// The level table of src/CMakeLists.txt, checked against what the code does:
// every #include of src/ and tools/ reaches only its own library or one of a
// lower level that its library links, and every link goes down a level.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// One line of the facts file.
struct Library {
    QString name;
    int level = 0;
    QString folder;
    // Absolute, cleaned paths, so that they compare equal to the ones SourceFiles and Resolve
    // produce.
    QSet<QString> files;
    QStringList includeFolders; // of this project only
    QSet<QString> links;        // libraries of the table it names
};

// Loads the table once and then answers which library owns a file and which libraries one can
// reach through its links. Nothing changes after construction.
class Layering {
public:
    explicit Layering(const QString& facts) {
        QFile file(facts);
        // An unreadable file leaves the table empty, which linksGoDown catches by asking for more
        // than ten libraries.
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            const QStringList f = line.split('|');
            // A line holds name, level, folder, sources, include folders and links, parted by "|",
            // and the last three are lists parted by ";". For example "a|2|/p/a|x.cpp;x.h||b" is
            // library a on level 2 with two files, no include folders and a link to b. Lines with
            // another number of fields, such as the empty one after a final newline, are skipped.
            if (f.size() != 6)
                continue;
            Library lib;
            lib.name = f[0];
            lib.level = f[1].toInt();
            lib.folder = QDir::cleanPath(f[2]);
            // Relative sources are taken from the library's folder; absoluteFilePath leaves
            // absolute ones as they are.
            for (const QString& source : f[3].split(';', Qt::SkipEmptyParts))
                lib.files.insert(QDir::cleanPath(QDir(lib.folder).absoluteFilePath(source)));
            for (const QString& folder : f[4].split(';', Qt::SkipEmptyParts)) {
                if (folder.startsWith(QStringLiteral(QUILLABY_SOURCE_DIR)) &&
                    !lib.includeFolders.contains(folder))
                    lib.includeFolders << QDir::cleanPath(folder);
            }
            for (const QString& link : f[5].split(';', Qt::SkipEmptyParts))
                lib.links.insert(link);
            libraries_.insert(lib.name, lib);
        }
        // A second pass, because a link may name a library from a later line. Names outside the
        // table and links of a library to itself are dropped, so every link that stays can be
        // looked up.
        for (Library& lib : libraries_) {
            QSet<QString> ours;
            for (const QString& link : std::as_const(lib.links))
                if (libraries_.contains(link) && link != lib.name)
                    ours.insert(link);
            lib.links = ours;
        }
    }

    const QHash<QString, Library>& Libraries() const { return libraries_; }

    // Everything `name` links, through what it links too.
    QSet<QString> Reach(const QString& name) const {
        // Walks the links with a list of names still to visit. `seen` keeps a name from being
        // queued twice, so the walk ends even if links form a cycle. If a links b and b links c,
        // Reach("a") holds b and c, but a itself only when a cycle leads back to it.
        QSet<QString> seen;
        QStringList next{name};
        while (!next.isEmpty()) {
            // On a const QHash, operator[] returns a copy, which this reference keeps alive for
            // the round.
            const Library& lib = libraries_[next.takeLast()];
            for (const QString& link : lib.links)
                if (!seen.contains(link)) {
                    seen.insert(link);
                    next << link;
                }
        }
        return seen;
    }

    // The library a file belongs to: the one that lists it, else the one
    // whose folder holds it, when there is only one.
    QString Owner(const QString& path) const {
        QStringList byFolder;
        for (const Library& lib : libraries_) {
            if (lib.files.contains(path))
                return lib.name;
            // Only the folder directly around the file counts: /p/a/sub/x.h is not claimed by a
            // library whose folder is /p/a.
            if (QFileInfo(path).absolutePath() == lib.folder)
                byFolder << lib.name;
        }
        // When two libraries share the folder, an unlisted file has no clear owner and the result
        // is empty.
        return byFolder.size() == 1 ? byFolder.first() : QString();
    }

private:
    QHash<QString, Library> libraries_;
};

// The project's file an include names, looked for as the compiler would:
// beside the file, then in its library's include folders.
QString Resolve(const QString& from, const QString& include, const Library& lib) {
    QStringList folders{QFileInfo(from).absolutePath()};
    folders << lib.includeFolders;
    for (const QString& folder : std::as_const(folders)) {
        const QString candidate = QDir::cleanPath(QDir(folder).filePath(include));
        // A match outside the source tree does not end the search; the next folder is tried.
        if (QFileInfo(candidate).isFile() &&
            candidate.startsWith(QStringLiteral(QUILLABY_SOURCE_DIR)))
            return candidate;
    }
    return {};
}

QStringList SourceFiles() {
    QStringList files;
    for (const char* root : {"src", "tools"}) {
        QDirIterator it(QDir(QStringLiteral(QUILLABY_SOURCE_DIR)).filePath(QLatin1String(root)),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir::cleanPath(it.next());
    }
    // QDirIterator promises no order, so sorting keeps runs comparable.
    files.sort();
    return files;
}

// Each fault on a line of its own (a test's message would be cut short).
void Report(QStringList wrong) {
    wrong.sort();
    for (const QString& fault : std::as_const(wrong))
        qWarning().noquote() << fault;
    // QVERIFY2 returns from this function only, not from the test that called it, so both tests
    // call Report last.
    QVERIFY2(wrong.isEmpty(),
             qPrintable(QStringLiteral("%1 faults, listed above").arg(wrong.size())));
}

QString Shown(const QString& path) {
    return QDir(QStringLiteral(QUILLABY_SOURCE_DIR)).relativeFilePath(path);
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT
private slots:
    void linksGoDown();
    void includesFollowTheTable();

private:
    const Layering layering_{QStringLiteral(QUILLABY_LAYERING_FACTS)};
};

void TestLayering::linksGoDown() {
    // Without this, a table that failed to load would pass, as the loops below would find nothing
    // to fault.
    QVERIFY(layering_.Libraries().size() > 10);
    QStringList wrong;
    for (const Library& lib : layering_.Libraries())
        for (const QString& link : lib.links) {
            const Library& used = layering_.Libraries()[link];
            // An equal level is a fault too: a library on level 3 may link level 2 but not another
            // on level 3. Since every link has to go down, links cannot form a cycle either.
            if (used.level >= lib.level)
                wrong << QStringLiteral("%1 (level %2) links %3 (level %4)")
                             .arg(lib.name)
                             .arg(lib.level)
                             .arg(used.name)
                             .arg(used.level);
        }
    Report(wrong);
}

void TestLayering::includesFollowTheTable() {
    // Matches quoted includes only, so <QString> is passed over. MultilineOption lets ^ match at
    // the start of each line, and the capture is the name between the quotes.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    QStringList wrong;
    const QStringList files = SourceFiles();
    // Guards against a wrong source folder, where no files would mean no faults.
    QVERIFY(files.size() > 100);
    for (const QString& path : files) {
        const QString owner = layering_.Owner(path);
        if (owner.isEmpty()) {
            wrong << Shown(path) + QStringLiteral(": in no library of the table (list it in its "
                                                  "CMakeLists.txt)");
            // Without an owner there is no level or link to compare, so the file's includes are
            // not looked at.
            continue;
        }
        const Library& lib = layering_.Libraries()[owner];
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Includes may use libraries that are linked indirectly, so the full reach is needed, not
        // just lib.links.
        const QSet<QString> reach = layering_.Reach(owner);
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1);
            const QString target = Resolve(path, name, lib);
            if (target.isEmpty())
                continue; // generated, or not ours
            const QString used = layering_.Owner(target);
            if (used.isEmpty() || used == owner)
                continue; // a file in no library is reported on its own
            const Library& usedLib = layering_.Libraries()[used];
            // The level is tested first, so one include gives at most one fault. From level 4, a
            // header of level 5 fails here; one of level 2 passes only if its library is in
            // `reach`.
            if (usedLib.level >= lib.level)
                wrong << QStringLiteral("%1 (%2, level %3) includes %4 (%5, level %6)")
                             .arg(Shown(path), owner)
                             .arg(lib.level)
                             .arg(name, used)
                             .arg(usedLib.level);
            else if (!reach.contains(used))
                wrong << QStringLiteral("%1 (%2) includes %3 of %4, which %2 does not link")
                             .arg(Shown(path), owner, name, used);
        }
    }
    Report(wrong);
}

QTEST_GUILESS_MAIN(TestLayering)
#include "test_layering.moc"
