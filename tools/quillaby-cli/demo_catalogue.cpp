#include "demo_catalogue.h"

namespace {
constexpr quint64 kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
} // namespace

const std::vector<DemoType>& DemoTypes() {
    static const std::vector<DemoType> types = {
        {"Operating Systems",
         30,
         false,
         {{"Nimbus OS 7 Professional", "nos_7_pro", "iso", 2 * kGiB, 3 * kGiB, 2009},
          {"Nimbus OS 7 Home Premium", "nos_7_home", "iso", 2 * kGiB, 3 * kGiB, 2009},
          {"Nimbus OS 8.1 Enterprise", "nos_81_ent", "iso", 3 * kGiB, 4 * kGiB, 2013},
          {"Nimbus OS 10 Pro", "nos_10_pro", "iso", 3 * kGiB, 5 * kGiB, 2015},
          {"Nimbus OS 10 Education", "nos_10_edu", "iso", 3 * kGiB, 5 * kGiB, 2015},
          {"Nimbus OS 11 专业版", "nos_11_pro", "iso", 4 * kGiB, 6 * kGiB, 2021},
          {"Nimbus OS 11 Édition Familiale", "nos_11_famille", "iso", 4 * kGiB, 6 * kGiB, 2021},
          {"Nimbus OS Embedded \"Compact\" 2013", "nos_emb_compact", "img", 200 * kMiB, 900 * kMiB,
           2013}}},
        {"Office Suites",
         20,
         false,
         {{"Scribe Office 2010 Standard", "scribe_2010_std", "iso", 600 * kMiB, 900 * kMiB, 2010},
          {"Scribe Office 2016 Professional Plus", "scribe_2016_proplus", "iso", 700 * kMiB,
           1200 * kMiB, 2015},
          {"Scribe Office 2019 家庭和学生版", "scribe_2019_hs", "iso", 700 * kMiB, 1200 * kMiB,
           2018},
          {"Scribe Office 2021 LTSC; Volume", "scribe_2021_ltsc", "iso", 1 * kGiB, 2 * kGiB, 2021},
          {"Scribe オフィス 2021 Personal", "scribe_2021_personal", "exe", 2 * kMiB, 6 * kMiB,
           2021},
          {"Scribe Diagram | Plan 2 (2021)", "scribe_diagram_2021", "exe", 300 * kMiB, 600 * kMiB,
           2021}}},
        {"Developer Tools",
         20,
         false,
         {{"Forge Studio 2017 Enterprise", "forge_2017_ent", "iso", 2 * kGiB, 3 * kGiB, 2017},
          {"Forge Studio 2019 Community", "forge_2019_community", "exe", 1 * kMiB, 3 * kMiB, 2019},
          {"Forge Studio 2022 Professional", "forge_2022_pro", "iso", 3 * kGiB, 4 * kGiB, 2021},
          {"Forge SDK \"Insider\" 4.0", "forge_sdk_40", "iso", 500 * kMiB, 1500 * kMiB, 2020},
          {"Forge C++ Build Tools; x64 only", "forge_cpp_buildtools", "exe", 400 * kKiB, 2 * kMiB,
           2017},
          {"Forge Code Analyzer | Team Edition", "forge_analyzer_team", "exe", 50 * kMiB,
           250 * kMiB, 2012},
          {"Forge Studio Express für Entwickler", "forge_express", "exe", 600 * kKiB, 900 * kKiB,
           2008}}},
        {"Servers",
         15,
         false,
         {{"Harbor Server 2016 Datacenter", "harbor_2016_dc", "iso", 5 * kGiB, 6 * kGiB, 2016},
          {"Harbor Server 2019 Standard", "harbor_2019_std", "iso", 4 * kGiB, 5 * kGiB, 2018},
          {"Harbor Server 2022 Essentials", "harbor_2022_ess", "iso", 4 * kGiB, 6 * kGiB, 2021},
          {"Harbor SQL 2017 Express", "harbor_sql_2017_exp", "exe", 200 * kMiB, 300 * kMiB, 2017},
          {"Harbor SQL 2019 Enterprise; Core", "harbor_sql_2019_ent", "iso", 1 * kGiB, 2 * kGiB,
           2019},
          {"Harbor Mail Server 2016 | CU 23", "harbor_mail_2016", "iso", 5 * kGiB, 6 * kGiB,
           2016}}},
        {"Language Packs",
         15,
         true,
         {{"Nimbus OS 10 Language Pack", "nos_10_lp", "iso", 2 * kGiB, 4 * kGiB, 2015},
          {"Nimbus OS 11 Language Pack", "nos_11_lp", "iso", 3 * kGiB, 5 * kGiB, 2021},
          {"Nimbus OS 8.1 Sprachpaket (Übersetzungen)", "nos_81_lp", "img", 1 * kGiB, 2 * kGiB,
           2013},
          {"Scribe Office 2016 Language Pack", "scribe_2016_lp", "exe", 200 * kMiB, 900 * kMiB,
           2015},
          {"Scribe Office 2021 Proofing Tools", "scribe_2021_proof", "iso", 600 * kMiB, 900 * kMiB,
           2021},
          {"Forge Studio 2019 Language Pack", "forge_2019_lp", "exe", 100 * kMiB, 400 * kMiB,
           2019}}},
    };
    return types;
}

const std::vector<DemoLanguage>& DemoLanguages() {
    static const std::vector<DemoLanguage> languages = {
        {1033, "en-us", "English"},
        {2052, "zh-cn", "简体中文"},
        {1028, "zh-tw", "繁體中文"},
        {1031, "de-de", "Deutsch"},
        {1036, "fr-fr", "Français"},
        {1041, "ja-jp", "日本語"},
        {1042, "ko-kr", "한국어"},
        {3082, "es-es", "Español"},
        {1049, "ru-ru", "Русский"},
        {1040, "it-it", "Italiano"},
        {1046, "pt-br", "Português (Brasil)"},
        {1053, "sv-se", "Svenska"},
        {1055, "tr-tr", "Türkçe"},
        {1045, "pl-pl", "Polski"},
    };
    return languages;
}

DemoItem DemoGenerator::Next() {
    DemoItem item;
    const auto& types = DemoTypes();
    item.type = PickType();
    const DemoType& type = types[size_t(item.type)];
    item.product = int(Below(type.products.size()));
    const DemoProduct& p = type.products[size_t(item.product)];

    const auto& languages = DemoLanguages();
    const DemoLanguage* lang = nullptr;
    // Language packs hold every language; some other releases do too.
    if (!type.languagePacks && Below(100) >= 8)
        lang = Below(100) < 30 ? &languages[0] : &languages[Below(languages.size())];
    item.LCID = lang ? lang->lcid : 0;

    static const char* const arches[] = {"x86", "x64", "x64", "ARM64"};
    static const char* const releases[] = {"",
                                           "",
                                           "",
                                           " SP1",
                                           " with Update 3",
                                           " (Retail)",
                                           " (Volume; MAK)",
                                           " (Updated \"January\" Refresh)",
                                           " | Checked Build"};
    const char* arch = arches[Below(std::size(arches))];
    const char* release = releases[Below(std::size(releases))];
    item.DetailsName = QString::fromUtf8(p.name) + QString::fromUtf8(release) +
                       QStringLiteral(" (%1) - ").arg(QLatin1String(arch)) +
                       (lang ? QString::fromUtf8(lang->native) : QStringLiteral("Multilingual"));
    static const char* const media[] = {"dvd", "cd", "usb", "web"};
    const char* medium = media[Below(std::size(media))];
    const QString tag = Hex(3).toLower();
    item.FileName =
        QStringLiteral("%1_%2_%3_%4_%5.%6")
            .arg(QLatin1String(p.stem), lang ? QLatin1String(lang->tag) : QLatin1String("multi"),
                 QString::fromLatin1(arch).toLower(), QLatin1String(medium), tag,
                 QLatin1String(p.ext));
    item.FileSize = QString::number(p.minSize + Below(p.maxSize - p.minSize + 1));
    item.SHA1 = Hex(20);
    item.ISOCRC = Hex(4);
    item.FileID = Below(100) < 5 ? QString() : Hex(16);

    // Posted within six years of the release, never after mid-2025; most
    // items never changed, the others up to two years later.
    const QDate release0(p.year, 1, 1);
    const qint64 span = std::min<qint64>(6 * 365, release0.daysTo(QDate(2025, 6, 30)));
    const qint64 day = qint64(Below(quint64(span)));
    const int second = int(Below(86400));
    item.DatePosted = QDateTime(release0.addDays(day), QTime(0, 0).addSecs(second), Qt::UTC);
    item.LastUpdate = Below(100) < 60 ? item.DatePosted
                                      : item.DatePosted.addSecs(qint64(Below(2 * 365 * 86400ULL)));
    return item;
}

int DemoGenerator::PickType() {
    int total = 0;
    for (const DemoType& t : DemoTypes())
        total += t.weight;
    int pick = int(Below(quint64(total)));
    int index = 0;
    for (const DemoType& t : DemoTypes()) {
        if (pick < t.weight)
            return index;
        pick -= t.weight;
        ++index;
    }
    return 0;
}

QString DemoGenerator::Hex(int bytes) {
    static const char digits[] = "0123456789ABCDEF";
    QString out(bytes * 2, Qt::Uninitialized);
    quint64 bits = 0;
    for (int i = 0; i < bytes; ++i) {
        if (i % 8 == 0)
            bits = rng_();
        const unsigned byte = unsigned(bits & 0xFF);
        bits >>= 8;
        out[2 * i] = QLatin1Char(digits[byte >> 4]);
        out[2 * i + 1] = QLatin1Char(digits[byte & 0xF]);
    }
    return out;
}
