/*
 * Turns a seeded random stream into invented catalogue items. The tables of product types and
 * languages are built once and then stay fixed. Next picks a type by weight, a product in it, then
 * a language, architecture, release suffix, medium, size, hashes and dates, with every draw taken
 * from the one generator rng_. The items thus depend on the seed, the draws made before and the
 * order of the table rows. Adding, removing or moving a draw or a row changes what a given seed
 * yields.
 */
#include "demo_catalogue.h"

#include "invented_catalogue.h"

using namespace invented;

namespace {
// Typed as quint64 so that the sizes below multiply in 64 bits: 2 * kGiB is 2147483648, already
// too large for a 32-bit int.
constexpr quint64 kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;

QByteArray Utf8(const QString& name) {
    return name.toUtf8();
}
QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}
// Some names carry what maintainers type into them: quotes, brackets, bars
// and semicolons.
QString Quoted(const QString& part) {
    return QLatin1Char('"') + part + QLatin1Char('"');
}
QString Bracketed(const QString& part) {
    return QLatin1Char('(') + part + QLatin1Char(')');
}
QString WithSemicolon(const char* part) {
    return Text(part) + QLatin1Char(';');
}
// The leading space belongs to the suffix because Next joins it straight to the product's name; an
// empty release then leaves no stray space.
QString Suffix(const QString& part) {
    return QLatin1Char(' ') + part;
}
// The demo catalogue's product types, one function each.
DemoType OperatingSystems() {
    // The values fill DemoType by position, then each DemoProduct: name, file name stem,
    // extension, smallest size, largest size, year. The weights of the five types add up to 100,
    // so 30 here means about 30 items in 100.
    return {
        kOperatingSystems,
        30,
        false,
        {{Utf8(Name(kSkylane, kWave4, kGuild)), "sky_w4_guild", "iso", 2 * kGiB, 3 * kGiB, 2009},
         {Utf8(Name(kSkylane, kWave4, kField)), "sky_w4_field", "iso", 2 * kGiB, 3 * kGiB, 2009},
         {Utf8(Name(kSkylane, kWave5, kCitadel)), "sky_w5_citadel", "iso", 3 * kGiB, 4 * kGiB,
          2013},
         {Utf8(Name(kSkylane, kWave6, kGuild)), "sky_w6_guild", "iso", 3 * kGiB, 5 * kGiB, 2015},
         {Utf8(Name(kSkylane, kWave6, kSchoolyard)), "sky_w6_school", "iso", 3 * kGiB, 5 * kGiB,
          2015},
         {Utf8(Name(kSkylane, kWave7, kGuildZhHans)), "sky_w7_guild", "iso", 4 * kGiB, 6 * kGiB,
          2021},
         {Utf8(Name(kSkylane, kWave7, kFieldFr)), "sky_w7_terrain", "iso", 4 * kGiB, 6 * kGiB,
          2021},
         {Utf8(Name(kSkylaneEmbedded, Quoted(Text(kPocket)), kWave5)), "sky_emb_pocket", "img",
          200 * kMiB, 900 * kMiB, 2013}}};
}

DemoType Applications() {
    return {kApplications,
            20,
            false,
            {{Utf8(Name(kQuillo, kFrost24, kField)), "quillo_24_field", "iso", 600 * kMiB,
              900 * kMiB, 2010},
             {Utf8(Name(kQuillo, kHarvest32, kGuildBundle)), "quillo_32_bundle", "iso", 700 * kMiB,
              1200 * kMiB, 2015},
             {Utf8(Name(kQuillo, kBloom41, kAtelierZh)), "quillo_41_atelier", "iso", 700 * kMiB,
              1200 * kMiB, 2018},
             {Utf8(Name(kQuillo, kThaw50, WithSemicolon(kLonghaul), kFleet)), "quillo_50_longhaul",
              "iso", 1 * kGiB, 2 * kGiB, 2021},
             {Utf8(Name(kQuilloJa, kThaw50, kPocket)), "quillo_50_pocket", "exe", 2 * kMiB,
              6 * kMiB, 2021},
             {Utf8(Name(kDraftly, "|", kCrewSeat, Bracketed(Text(kThaw50)))), "draftly_50", "exe",
              300 * kMiB, 600 * kMiB, 2021}}};
}

DemoType DeveloperTools() {
    return {
        kDeveloperTools,
        20,
        false,
        {{Utf8(Name(kForge, kTrainH, kCitadel)), "forge_h_citadel", "iso", 2 * kGiB, 3 * kGiB,
          2017},
         {Utf8(Name(kForge, kTrainK, kSprout)), "forge_k_sprout", "exe", 1 * kMiB, 3 * kMiB, 2019},
         {Utf8(Name(kForge, kTrainM, kGuild)), "forge_m_guild", "iso", 3 * kGiB, 4 * kGiB, 2021},
         {Utf8(Name(kForgeKit, Quoted(Text(kLookahead)), kTrainN)), "forge_kit_n", "iso",
          500 * kMiB, 1500 * kMiB, 2020},
         {Utf8(Name(WithSemicolon(kForgeAnvil), "x64 only")), "forge_cpp_anvil", "exe", 400 * kKiB,
          2 * kMiB, 2017},
         {Utf8(Name(kForgeLens, "|", kCrewSeat)), "forge_lens_crew", "exe", 50 * kMiB, 250 * kMiB,
          2012},
         {Utf8(Name(kForge, kPocket, kForDevelopersDe)), "forge_pocket", "exe", 600 * kKiB,
          900 * kKiB, 2008}}};
}

DemoType Servers() {
    return {kServers,
            15,
            false,
            {{Utf8(Name(kSkylaneServer, kBerth8, kCitadel)), "skysrv_b8_citadel", "iso", 5 * kGiB,
              6 * kGiB, 2016},
             {Utf8(Name(kSkylaneServer, kBerth9, kField)), "skysrv_b9_field", "iso", 4 * kGiB,
              5 * kGiB, 2018},
             {Utf8(Name(kSkylaneServer, kBerth10, kPocket)), "skysrv_b10_pocket", "iso", 4 * kGiB,
              6 * kGiB, 2021},
             {Utf8(Name(kHarborLedger, kBerth8, kPocket)), "ledger_b8_pocket", "exe", 200 * kMiB,
              300 * kMiB, 2017},
             {Utf8(Name(kHarborLedger, kBerth9, WithSemicolon(kCitadel), kHeadless)),
              "ledger_b9_citadel", "iso", 1 * kGiB, 2 * kGiB, 2019},
             {Utf8(Name(kHarborCourier, kBerth8, "|", kTide, "23")), "courier_b8", "iso", 5 * kGiB,
              6 * kGiB, 2016}}};
}

// The true flag makes Next skip the language draws, so every item of this type gets LCID 0,
// Multilingual in its name and multi in its file name.
DemoType LanguagePacks() {
    return {kLanguagePacks,
            15,
            true,
            {{Utf8(Name(kSkylane, kWave6, kLanguagePack)), "sky_w6_lp", "iso", 2 * kGiB, 4 * kGiB,
              2015},
             {Utf8(Name(kSkylane, kWave7, kLanguagePack)), "sky_w7_lp", "iso", 3 * kGiB, 5 * kGiB,
              2021},
             {Utf8(Name(kSkylane, kWave5, kLanguagePackDe)), "sky_w5_lp", "img", 1 * kGiB, 2 * kGiB,
              2013},
             {Utf8(Name(kQuillo, kHarvest32, kLanguagePack)), "quillo_32_lp", "exe", 200 * kMiB,
              900 * kMiB, 2015},
             {Utf8(Name(kQuillo, kThaw50, kSpellingKit)), "quillo_50_spell", "iso", 600 * kMiB,
              900 * kMiB, 2021},
             {Utf8(Name(kForge, kTrainK, kLanguagePack)), "forge_k_lp", "exe", 100 * kMiB,
              400 * kMiB, 2019}}};
}

} // namespace

// Built on the first call and kept until the program ends, so the references handed out stay
// valid. DemoItem::type is a position in this list, so the order of the types matters to whoever
// reads an item.
const std::vector<DemoType>& DemoTypes() {
    static const std::vector<DemoType> types = {OperatingSystems(), Applications(),
                                                DeveloperTools(), Servers(), LanguagePacks()};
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
    // Below(0) returns 0, which is no valid index into an empty list, so each type needs at least
    // one product.
    item.product = int(Below(type.products.size()));
    const DemoProduct& p = type.products[size_t(item.product)];

    const auto& languages = DemoLanguages();
    // A null lang stands for an item of every language. Outside the language packs 8 in 100 stay
    // null. Of the others 30 in 100 are English at once and the rest draw evenly from all 14,
    // English included, so English gets 30 + 70 / 14 = 35 in 100 of them.
    const DemoLanguage* lang = nullptr;
    // Language packs hold every language; some other releases do too.
    if (!type.languagePacks && Below(100) >= 8)
        lang = Below(100) < 30 ? &languages[0] : &languages[Below(languages.size())];
    item.LCID = lang ? lang->lcid : 0;

    static const char* const arches[] = {"x86", "x64", "x64", "ARM64"};
    // What followed a product's release: nothing mostly, else a refit, a
    // tide or a copy for particular buyers.
    static const QString releases[] = {
        QString(),
        QString(),
        QString(),
        Suffix(Text(kRb) + QLatin1Char('1')),
        Suffix(Name("with", kTide, "3")),
        Suffix(Bracketed(Text(kShelfBox))),
        Suffix(Bracketed(Name(WithSemicolon(kFleet), kKeyed))),
        Suffix(Bracketed(Name(kReissued, Quoted(Text(kThaw50)), kPressing))),
        Suffix(Name("|", kTracedBuild))};
    const char* arch = arches[Below(std::size(arches))];
    // Three of the nine entries are empty, so about a third of the items carry the bare product
    // name.
    const QString& release = releases[Below(std::size(releases))];
    item.DetailsName = QString::fromUtf8(p.name) + release +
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
    // The + 1 makes the largest size reachable: for 1 MiB to 3 MiB the draw runs from 0 to
    // 2097152, both included.
    item.FileSize = QString::number(p.minSize + Below(p.maxSize - p.minSize + 1));
    item.SHA1 = Hex(20);
    item.ISOCRC = Hex(4);
    item.FileID = Below(100) < 5 ? QString() : Hex(16);

    // Posted within six years of the release, never after mid-2025; most
    // items never changed, the others up to two years later.
    const QDate release0(p.year, 1, 1);
    // Counted from 1 January of the product's year. For 2019 the cut-off is 2372 days away, so the
    // six years (2190 days) apply; for 2021 it is 1641 days away and the last possible posting day
    // is 29 June 2025. The year must lie before the cut-off, as a negative span would become a
    // huge unsigned number.
    const qint64 span = std::min<qint64>(6 * 365, release0.daysTo(QDate(2025, 6, 30)));
    const qint64 day = qint64(Below(quint64(span)));
    const int second = int(Below(86400));
    item.DatePosted = QDateTime(release0.addDays(day), QTime(0, 0).addSecs(second), Qt::UTC);
    // The offset is drawn only for the 40 in 100 that changed and is never negative, so LastUpdate
    // cannot precede DatePosted. The mid-2025 limit does not apply to it.
    item.LastUpdate = Below(100) < 60 ? item.DatePosted
                                      : item.DatePosted.addSecs(qint64(Below(2 * 365 * 86400ULL)));
    return item;
}

// Walks the types, taking each weight off the draw until it falls inside one. With weights 30, 20,
// 20, 15 and 15 a draw of 55 becomes 25, then 5, which is below 20, so the third type is picked.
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
    // Reached only when the weights add up to 0, as pick is otherwise below their sum.
    return 0;
}

QString DemoGenerator::Hex(int bytes) {
    static const char digits[] = "0123456789ABCDEF";
    QString out(bytes * 2, Qt::Uninitialized);
    // One draw serves eight bytes, lowest byte first. The 20 bytes of a SHA1 take three draws and
    // leave half of the third unused; the three bytes of a file name tag take one.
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
