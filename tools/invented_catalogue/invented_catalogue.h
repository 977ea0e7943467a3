#pragma once

// The one invented catalogue that the demo command, the benchmarks and the
// tests' fixtures name their products from. Lines, version schemes, editions
// and release trains are all made up here, so that no sample copies a real
// vendor's line-up; a name changed here changes in every sample.
//
// A product is a line, a version and an edition joined by Name():
// Name(kSkylane, kWave6, kGuild) is "Skylane Wave 6 Guild".

#include <QString>

namespace invented {

// Product types.
inline constexpr char kOperatingSystems[] = "Operating Systems";
inline constexpr char kApplications[] = "Applications";
inline constexpr char kDeveloperTools[] = "Developer Tools";
inline constexpr char kServers[] = "Servers";
inline constexpr char kLanguagePacks[] = "Language Packs";
inline constexpr char kGames[] = "Games";
inline constexpr char kGuidesAndSamples[] = "Guides and Samples";
inline constexpr char kBusinessPlanning[] = "Business Planning";
inline constexpr char kDesignStudios[] = "Design Studios";
inline constexpr char kEmbedded[] = "Embedded";

// Lines. Skylane is the operating system; Quillo, Draftly, Planwise and
// Palette Loom make up the writing family; Forge is for developers; the
// Harbor servers run on Skylane Server.
inline constexpr char kSkylane[] = "Skylane";
inline constexpr char kSkylaneServer[] = "Skylane Server";
inline constexpr char kSkylaneEmbedded[] = "Skylane Embedded";
inline constexpr char kQuillo[] = "Quillo";                    // writing suite
inline constexpr char kQuilloJa[] = "Quillo ノート";           // its Japanese name
inline constexpr char kDraftly[] = "Draftly";                  // diagrams
inline constexpr char kPlanwise[] = "Planwise";                // schedules
inline constexpr char kPaletteLoom[] = "Palette Loom";         // drawing and layout
inline constexpr char kForge[] = "Forge Bench";                // the developers' editor
inline constexpr char kForgeKit[] = "Forge Kit";               // libraries and headers
inline constexpr char kForgeAnvil[] = "Forge C++ Anvil";       // the compiler alone
inline constexpr char kForgeLens[] = "Forge Code Lens";        // code review
inline constexpr char kForgeShelf[] = "Forge Shelf";           // reference library
inline constexpr char kHarborLedger[] = "Harbor Ledger";       // database server
inline constexpr char kHarborCourier[] = "Harbor Courier";     // mail server
inline constexpr char kHarborCommons[] = "Harbor Commons";     // shared pages
inline constexpr char kHarborBridgeway[] = "Harbor Bridgeway"; // message routing
inline constexpr char kLookout[] = "Lookout Steward";          // looks after many machines
inline constexpr char kBurrow[] = "Burrow";                    // virtual machines
inline constexpr char kMossback[] = "Mossback";                // a game series
inline constexpr char kKite[] = "Kite";                        // a game

// Versions, each line family counting its own way: Skylane in waves, Skylane
// Server and Harbor in berths, the writing family in a numbered release and
// its season, Forge, Lookout and Burrow in lettered build trains, the games in
// chapters.
inline constexpr char kWave4[] = "Wave 4";
inline constexpr char kWave5[] = "Wave 5";
inline constexpr char kWave6[] = "Wave 6";
inline constexpr char kWave7[] = "Wave 7";
inline constexpr char kBerth7[] = "Berth 7";
inline constexpr char kBerth8[] = "Berth 8";
inline constexpr char kBerth9[] = "Berth 9";
inline constexpr char kBerth10[] = "Berth 10";
inline constexpr char kFrost24[] = "2.4 Frost";
inline constexpr char kHarvest32[] = "3.2 Harvest";
inline constexpr char kBloom41[] = "4.1 Bloom";
inline constexpr char kThaw50[] = "5.0 Thaw";
inline constexpr char kTrainG[] = "Train G";
inline constexpr char kTrainH[] = "Train H";
inline constexpr char kTrainK[] = "Train K";
inline constexpr char kTrainM[] = "Train M";
inline constexpr char kTrainN[] = "Train N";
inline constexpr char kChapter2[] = "Chapter 2";
inline constexpr char kChapter3[] = "Chapter 3";

// The edition ladder, smallest first.
inline constexpr char kPocket[] = "Pocket";
inline constexpr char kField[] = "Field";
inline constexpr char kAtelier[] = "Atelier";
inline constexpr char kGuild[] = "Guild";
inline constexpr char kCitadel[] = "Citadel";
// Editions beside it.
inline constexpr char kSprout[] = "Sprout";            // free of charge
inline constexpr char kSchoolyard[] = "Schoolyard";    // for schools
inline constexpr char kLonghaul[] = "Longhaul";        // kept for years unchanged
inline constexpr char kHeadless[] = "Headless";        // installed without a desktop
inline constexpr char kGuildBundle[] = "Guild Bundle"; // Guild with the whole family
inline constexpr char kCrewSeat[] = "Crew Seat";       // shared by a group
inline constexpr char kLookahead[] = "Lookahead";      // early builds
inline constexpr char kLanguagePack[] = "Language Pack";
inline constexpr char kSpellingKit[] = "Spelling Kit";
// Names in other languages. 工坊版 (Atelier) is written alike in both Chinese
// scripts, the Guild edition is not.
inline constexpr char kAtelierZh[] = "工坊版";
inline constexpr char kGuildZhHans[] = "行会版";
inline constexpr char kGuildZhHant[] = "行會版";
inline constexpr char kGuildJa[] = "ギルド版";
inline constexpr char kFieldFr[] = "Édition de Terrain";
inline constexpr char kForDevelopersDe[] = "für Entwickler";
inline constexpr char kLanguagePackDe[] = "Sprachpaket (Übersetzungen)";

// What follows a version's release: numbered refit bundles ("RB1" for
// short), smaller tides, and copies made for particular buyers.
inline constexpr char kRefitBundle[] = "Refit Bundle";
inline constexpr char kRb[] = "RB";
inline constexpr char kTide[] = "Tide";
inline constexpr char kMended[] = "Mended"; // the same version, fixed
inline constexpr char kReissued[] = "Reissued";
inline constexpr char kPressing[] = "Pressing";  // a new set of discs
inline constexpr char kSampler[] = "Sampler";    // a copy to try for a while
inline constexpr char kShelfBox[] = "Shelf Box"; // sold in shops
inline constexpr char kFleet[] = "Fleet";        // licensed in bulk
inline constexpr char kFleetLicence[] = "Fleet Licence";
inline constexpr char kKeyed[] = "Keyed";              // one key per machine
inline constexpr char kTracedBuild[] = "Traced Build"; // with its diagnostics in

namespace detail {
inline QString Part(const char* utf8) {
    return QString::fromUtf8(utf8);
}
inline QString Part(const QString& text) {
    return text;
}
} // namespace detail

// The parts joined by single spaces, empty ones left out.
template <typename... Parts> QString Name(const Parts&... parts) {
    QString name;
    for (const QString& part : {detail::Part(parts)...}) {
        if (part.isEmpty())
            continue;
        if (!name.isEmpty())
            name += QLatin1Char(' ');
        name += part;
    }
    return name;
}

} // namespace invented
