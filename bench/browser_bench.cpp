// Times the catalogue browser on a 100,000-item catalogue against the plain
// work it cannot avoid: loading LocalCache.db into the page against a bare
// zlib inflate of the same file, and one keystroke in the keyword box against
// a case-insensitive substring scan over the same names.
//
//     browser_bench [ITEMS] [RUNS] [KEYWORD]
//
// The cache file is written by a child process (the same program with
// --write), so the peak memory printed at the end is that of the page alone.

#include "browser/item_texts.h"
#include "browser/widgets/browser_page.h"
#include "catalogue/cache_writer.h"
#include "listkit/widgets/grouped_list_view.h"
#include "shell/services.h"

#include "invented_catalogue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>
#include <zlib.h>

namespace {

// What the window hands the page: the program's own services.
Services& S() {
    return Services::Instance();
}

} // namespace

namespace {

using namespace invented;

// Ten types and 25 products of the invented catalogue, eight of them Skylane's
// (what the default keyword "sky" finds). Together the names are as long as
// those the figures in README.md were taken with, within a few characters.
const char* const kTypes[] = {kApplications,  kDeveloperTools,   kOperatingSystems, kServers,
                              kGames,         kGuidesAndSamples, kBusinessPlanning, kLanguagePacks,
                              kDesignStudios, kEmbedded};

const QStringList& Products() {
    static const QStringList products = {Name(kSkylane, kWave6, kCitadel),
                                         Name(kSkylane, kWave6, kGuild),
                                         Name(kSkylane, kWave5, kAtelier),
                                         Name(kSkylane, kWave4, kCitadel),
                                         Name(kSkylaneServer, kBerth9),
                                         Name(kSkylaneServer, kBerth7),
                                         Name(kQuillo, kHarvest32, kGuildBundle),
                                         Name(kQuillo, kFrost24, kCitadel),
                                         Name(kDraftly, kBloom41),
                                         Name(kPlanwise, kHarvest32, kGuild),
                                         Name(kForge, kTrainK, kCitadel),
                                         Name(kForge, kTrainH, kCrewSeat),
                                         Name(kHarborLedger, kBerth9, kCitadel),
                                         Name(kHarborLedger, kBerth7, kField),
                                         Name(kHarborCourier, kBerth9),
                                         Name(kHarborCommons, kBerth9),
                                         Name(kPaletteLoom, kBloom41),
                                         Name(kSkylaneEmbedded, kWave6, kField),
                                         Name(kHarborBridgeway, kBerth9),
                                         Name(kLookout, kTrainG, kCitadel),
                                         Name(kForgeShelf),
                                         Name(kSkylane, "Kit for", kWave6),
                                         Name(kBurrow, kTrainG),
                                         Name(kMossback, kChapter3),
                                         Name(kKite, kChapter2)};
    return products;
}

// Seven release trains, as likely each; the first is none.
const QStringList& Releases() {
    static const QStringList releases = {QString(),
                                         QLatin1Char(' ') + Name("with", kRefitBundle, "1"),
                                         QLatin1Char(' ') + Name("with", kRefitBundle, "2"),
                                         QLatin1Char(' ') + Name(kMended),
                                         QLatin1Char(' ') + Name(kSampler),
                                         QLatin1Char(' ') + Name(kShelfBox),
                                         QLatin1Char(' ') + Name(kFleetLicence)};
    return releases;
}

const char* const kArchs[] = {"x86", "x64", "IA64", "x86 and x64"};
const char* const kMedia[] = {"DVD", "CD", "ISO", "Download", "Help"};

struct Language {
    quint32 lcid;
    const char* name;
    const char* code;
};
const Language kLanguages[] = {{1025, "Arabic", "ar"},
                               {1026, "Bulgarian", "bg"},
                               {2052, "Chinese - Simplified", "cn"},
                               {1028, "Chinese - Traditional", "tw"},
                               {1050, "Croatian", "hr"},
                               {1029, "Czech", "cs"},
                               {1030, "Danish", "da"},
                               {1043, "Dutch", "nl"},
                               {1033, "English", "en"},
                               {1061, "Estonian", "et"},
                               {1035, "Finnish", "fi"},
                               {1036, "French", "fr"},
                               {1031, "German", "de"},
                               {1032, "Greek", "el"},
                               {1037, "Hebrew", "he"},
                               {1038, "Hungarian", "hu"},
                               {1040, "Italian", "it"},
                               {1041, "Japanese", "ja"},
                               {1042, "Korean", "ko"},
                               {1062, "Latvian", "lv"},
                               {1063, "Lithuanian", "lt"},
                               {1044, "Norwegian", "no"},
                               {1045, "Polish", "pl"},
                               {1046, "Portuguese - Brazil", "pt"},
                               {2070, "Portuguese - Portugal", "pp"},
                               {1048, "Romanian", "ro"},
                               {1049, "Russian", "ru"},
                               {2074, "Serbian", "sr"},
                               {1051, "Slovak", "sk"},
                               {1060, "Slovenian", "sl"},
                               {3082, "Spanish", "es"},
                               {1053, "Swedish", "sv"},
                               {1054, "Thai", "th"},
                               {1055, "Turkish", "tr"},
                               {1058, "Ukrainian", "uk"}};

QString Hex(QRandomGenerator& random, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    QString s(digits, Qt::Uninitialized);
    for (int i = 0; i < digits; ++i)
        s[i] = QLatin1Char(kDigits[random.bounded(16)]);
    return s;
}

QString FileNamePart(QString text) {
    return text.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
}

// A catalogue shaped like the real one: items sorted by name, most with an
// ed2k hash, spread over 35 languages and a multilingual group.
void WriteCatalogue(const QString& path, int count) {
    QRandomGenerator random(20100709);
    CatalogueCacheHeader header;
    header.DatabaseVersion.Set(1, 0, 0, 12);
    header.DatabaseUpdate = 40368.664583;
    header.ApplicationUpdateLink = QStringLiteral("https://example.org/quillaby/download");
    header.HelpLink = QStringLiteral("https://example.org/quillaby/help");

    ProductTypes types;
    const int typeCount = int(std::size(kTypes));
    for (int t = 0; t < typeCount; ++t)
        types.Add(ProductTypeDetails{quint32(t + 1), QString::fromLatin1(kTypes[t]), nullptr});
    ProductNames names;
    const QStringList& products = Products();
    const int productCount = int(products.size());
    for (int p = 0; p < productCount; ++p)
        names.Add(
            ProductNameDetails{quint32(100 + p), quint32(p % typeCount + 1), products[p], nullptr});

    std::vector<ItemDetails> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int p = random.bounded(productCount);
        const bool multilingual = random.bounded(10) == 0;
        const Language& language = kLanguages[random.bounded(int(std::size(kLanguages)))];
        const QString arch = QString::fromLatin1(kArchs[random.bounded(4)]);
        const QString media = QString::fromLatin1(kMedia[random.bounded(5)]);
        ItemDetails item;
        item.ID = quint32(i + 1);
        item.DetailsName = QStringLiteral("%1%2 (%3) - %4 (%5)")
                               .arg(products[p], Releases()[random.bounded(7)], arch, media,
                                    multilingual ? QStringLiteral("Multilanguage")
                                                 : QString::fromLatin1(language.name));
        item.FileName = QStringLiteral("%1_%2_%3_%4_%5.iso")
                            .arg(QString::fromLatin1(multilingual ? "mu" : language.code),
                                 FileNamePart(products[p]), FileNamePart(arch), FileNamePart(media),
                                 QString::number(random.bounded(100000, 999999)));
        item.DatePosted = 38353.0 + random.bounded(2900) + random.bounded(86400) / 86400.0;
        item.SHA1 = Hex(random, 40);
        item.ISOCRC = Hex(random, 8);
        item.LCID = multilingual ? 0 : language.lcid;
        item.FileSize = QString::number(random.bounded(Q_INT64_C(1000000), Q_INT64_C(8000000000)));
        if (random.bounded(10) != 0)
            item.FileID = Hex(random, 32);
        item.ProductNameID = quint32(100 + p);
        item.ProductTypeID = quint32(p % typeCount + 1);
        item.LastUpdate = item.DatePosted + 1;
        item.ProductType = QString::fromLatin1(kTypes[p % typeCount]);
        item.ProductName = products[p];
        items.push_back(std::move(item));
    }
    std::sort(items.begin(), items.end(), [](const ItemDetails& a, const ItemDetails& b) {
        return a.DetailsName < b.DetailsName;
    });
    Items list;
    for (ItemDetails& item : items)
        list.Add(std::move(item));
    LocalNames languages;
    for (const Language& language : kLanguages)
        languages.Add(LocalNameDetails{QString::fromLatin1(language.name), language.lcid});
    WriteCatalogueCache(path, header, types, names, list, languages);
}

// The unavoidable part of a load: read the file and inflate all of it into
// one buffer of the payload's size (known from an earlier run).
qint64 PlainInflate(const QString& path, qint64 payloadSize) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray compressed = file.readAll();
    const qint64 capacity = payloadSize > 0 ? payloadSize : compressed.size() * 8;
    std::unique_ptr<char[]> out(new char[size_t(capacity)]);
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    zs.avail_in = uInt(compressed.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.get());
    zs.avail_out = uInt(capacity);
    const int rc = inflate(&zs, Z_FINISH);
    const qint64 total = qint64(zs.total_out);
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? total : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time of this thread, user and system (page faults included), so that
// other programs on the machine disturb the figures less than wall time would.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Times {
    std::vector<double> wall, cpu;
    void Add(const std::function<void()>& work) {
        QElapsedTimer timer;
        const double start = ThreadCpuMs();
        timer.start();
        work();
        cpu.push_back(ThreadCpuMs() - start);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
};

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Writes the catalogue of `count` items into `path` (in a process of its own,
// so that its memory is not this one's), or copies the one BENCH_CACHE names,
// written earlier with --write (e.g. while profiling).
bool PutCatalogue(const QString& path, int count) {
    QElapsedTimer writing;
    writing.start();
    const QString given = qEnvironmentVariable("BENCH_CACHE");
    if (!given.isEmpty() && !QFile::copy(given, path)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(given));
        return false;
    }
    if (given.isEmpty() &&
        QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--write"), path, QString::number(count)}) != 0) {
        std::fprintf(stderr, "could not write the catalogue\n");
        return false;
    }
    std::printf("catalogue: %d items, %lld bytes compressed (written in %.1f s)\n", count,
                QFile(path).size(), double(writing.elapsed()) / 1000.0);
    return true;
}

// The first page over the catalogue at `path`, and what is done to it.
class PageBench {
public:
    PageBench(const QString& path, const QString& keyword, int runs)
        : path_(path), keyword_(keyword), start_(keyword.left(keyword.size() - 1)), runs_(runs),
          page_({S().info, S().mui, S().browsed.Browsed(), S().busy.updateCheck, S().busy.download,
                 S().downloadStep, S().downloadNote}) {
        page_.resize(1200, 800);
        page_.show();
        QCoreApplication::processEvents();
        edit_ = page_.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        list_ = page_.findChild<GroupedListView*>(QStringLiteral("ListView1"));
        QObject::connect(list_->Model(), &QAbstractItemModel::modelReset,
                         [this] { refilled_ = true; });
    }

    // As the window loads: the cache, then the page rebuilt from it.
    void LoadOnce() {
        if (LoadCatalogueCache(S().info, S().browsed.Browsed(), page_.LoadHooks()) ==
            CatalogueLoad::Loaded)
            page_.RebuildFromCatalogue();
        QCoreApplication::processEvents(); // lays out and paints the new rows
    }
    // A change of the keyword box, until the list is refilled and painted: on
    // a large catalogue the filter runs on other threads and the list follows
    // when it is done.
    void Typed(const std::function<void()>& change) {
        refilled_ = false;
        change();
        while (!refilled_)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
    // One keystroke: the keyword's last letter typed after the others.
    void RefillOnce() {
        Typed([&] { edit_->insert(keyword_.right(1)); });
    }
    void TypeStart() {
        Typed([&] { edit_->setText(start_); });
    }
    void Clear() {
        Typed([&] { edit_->clear(); });
    }

    // Memory first, with nothing else held: a load, a reload (which must not
    // hold two catalogues at once) and a few keystrokes.
    void MeasureMemory() {
        LoadOnce();
        firstLoadPeak_ = PeakRssMiB();
        LoadOnce();
        for (int i = 0; i < 3; ++i) {
            TypeStart();
            RefillOnce();
        }
        pagePeak_ = PeakRssMiB();
        Clear();
    }

    // Each measurement next to its reference, so that other load on the
    // machine hits both alike.
    void MeasureLoads() {
        payloadSize_ = PlainInflate(path_, 0);
        for (int i = 0; i < runs_; ++i) {
            inflateMs_.Add([&] { PlainInflate(path_, payloadSize_); });
            loadMs_.Add([&] { LoadOnce(); });
        }
    }

    void MeasureRefills() {
        QStringList names;
        S().browsed.items.ForEach(
            [&](const ItemRecord& item) { names.append(item.DetailsName().toString()); });
        for (int i = 0; i < runs_ * 2; ++i) {
            TypeStart();
            refillMs_.Add([&] { RefillOnce(); });
            listed_ = list_->Model()->RowCount();
            scanMs_.Add([&] {
                found_ = 0;
                for (const QString& name : names)
                    found_ += name.contains(keyword_, Qt::CaseInsensitive);
            });
            // The whole keyword typed at once from an empty box: each key's
            // filter is overtaken by the next, and only the last one's result
            // is shown.
            Clear();
            burstMs_.Add([&] {
                Typed([&] {
                    for (const QChar c : keyword_)
                        edit_->insert(QString(c));
                });
            });
        }
    }

    // Sorting all the rows, as a click on a header does, until the list is
    // painted: a column's first sort by names forms their collation keys;
    // later ones (the other way round, after a keystroke) reuse their order.
    void MeasureSorts() {
        Clear();
        sortedRows_ = list_->Model()->RowCount();
        nameFirstMs_ = SortOnce(ColName, Qt::AscendingOrder);
        nameReverseMs_ = SortOnce(ColName, Qt::DescendingOrder);
        sizeMs_ = SortOnce(ColFileSize, Qt::AscendingOrder);
        nameAgainMs_ = SortOnce(ColName, Qt::AscendingOrder);
        sha1Ms_ = SortOnce(ColSHA1, Qt::AscendingOrder);
        dateMs_ = SortOnce(ColDatePosted, Qt::AscendingOrder);
        for (int i = 0; i < runs_; ++i) {
            TypeStart();
            sortedRefillMs_.Add([&] { RefillOnce(); });
        }
        sortPeak_ = PeakRssMiB();
        // The worst case: by name at once after a load, while the names'
        // order is still being worked out.
        SortOnce(ColFileSize, Qt::AscendingOrder);
        LoadOnce();
        nameAfterLoadMs_ = SortOnce(ColName, Qt::AscendingOrder);
    }

    void Print() const {
        std::printf("medians of %d runs (cpu: this thread's CPU time; wall: elapsed)\n", runs_);
        Line("load:", loadMs_, "plain inflate", inflateMs_, "   (goal <= 2)");
        Line("refill:", refillMs_, "plain scan", scanMs_, "");
        std::printf("        one keystroke, key to refilled list: %.1f ms wall (goal < 100 ms); "
                    "\"%s\" typed at once: %.1f ms\n",
                    Median(refillMs_.wall), qPrintable(keyword_), Median(burstMs_.wall));
        std::printf("        keyword \"%s\": %d rows listed, %d names contain it\n",
                    qPrintable(keyword_), listed_, found_);
        std::printf("sort %d rows, click to painted list (goal < 1000 ms): by name %.1f ms the "
                    "first time, %.1f ms reversed, by size %.1f ms, by name again %.1f ms, by "
                    "SHA1 %.1f ms, by date %.1f ms; one keystroke while sorted by name %.1f ms "
                    "wall; by name at once after a load %.1f ms\n",
                    sortedRows_, nameFirstMs_, nameReverseMs_, sizeMs_, nameAgainMs_, sha1Ms_,
                    dateMs_, Median(sortedRefillMs_.wall), nameAfterLoadMs_);
        std::printf("payload: %lld bytes\n", payloadSize_);
        std::printf("peak RSS: %.1f MiB after the first load, %.1f MiB after a reload and "
                    "keystrokes (goal < 200); %.1f MiB with the reference runs\n",
                    firstLoadPeak_, pagePeak_, PeakRssMiB());
        std::printf("peak RSS after sorting: %.1f MiB\n", sortPeak_);
    }

private:
    double SortOnce(int column, Qt::SortOrder order) {
        QElapsedTimer timer;
        timer.start();
        list_->sortByColumn(column, order);
        QCoreApplication::processEvents();
        return double(timer.nsecsElapsed()) / 1e6;
    }
    static void Line(const char* what, const Times& mine, const char* reference,
                     const Times& theirs, const char* goal) {
        for (const bool cpu : {true, false}) {
            const double a = Median(cpu ? mine.cpu : mine.wall);
            const double b = Median(cpu ? theirs.cpu : theirs.wall);
            std::printf("%-7s %-4s %8.1f ms   %-13s %8.1f ms   ratio %.2f%s\n", what,
                        cpu ? "cpu" : "wall", a, reference, b, a / b, cpu ? goal : "");
        }
    }

    const QString path_, keyword_, start_;
    const int runs_;
    BrowserPage page_;
    QLineEdit* edit_ = nullptr;
    GroupedListView* list_ = nullptr;
    bool refilled_ = false;
    double firstLoadPeak_ = 0, pagePeak_ = 0, sortPeak_ = 0;
    qint64 payloadSize_ = 0;
    Times inflateMs_, loadMs_, refillMs_, scanMs_, burstMs_, sortedRefillMs_;
    int listed_ = 0, found_ = 0, sortedRows_ = 0;
    double nameFirstMs_ = 0, nameReverseMs_ = 0, sizeMs_ = 0, nameAgainMs_ = 0, sha1Ms_ = 0,
           dateMs_ = 0, nameAfterLoadMs_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--write") == 0) {
        QCoreApplication app(argc, argv);
        WriteCatalogue(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 9;
    const QString keyword = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("sky");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LocalCache.db"));
    if (!PutCatalogue(path, count))
        return 1;
    S().info.SetUp(dir.path(), QString());
    S().mui.LoadLanguage(1033);
    S().reports.SetHandler([](const WorkerReport&) {}); // the update checks just fail
    {
        PageBench bench(path, keyword, runs);
        bench.MeasureMemory();
        bench.MeasureLoads();
        bench.MeasureRefills();
        bench.MeasureSorts();
        bench.Print();
    }
    S().reports.SetHandler(nullptr);
    return 0;
}
