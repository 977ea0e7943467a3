#pragma once

// A synthetic but realistic catalogue for demonstrations and benchmarks:
// product types with versions and editions, items in many languages, file
// names, sizes and hashes that look like the real thing, its products named
// from the invented catalogue (invented_catalogue.h). The same seed gives the
// same catalogue on every platform (mt19937_64 is fully specified and no
// standard distribution is used). Used by the demo command alone.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <random>
#include <vector>

struct DemoProduct {
    QByteArray name;  // UTF-8
    const char* stem; // file name start
    const char* ext;
    quint64 minSize, maxSize; // bytes
    int year;                 // first release
};

struct DemoType {
    const char* name;
    int weight; // share of the items
    bool languagePacks;
    std::vector<DemoProduct> products;
};

struct DemoLanguage {
    quint32 lcid;
    const char* tag;
    const char* native; // UTF-8
};

const std::vector<DemoType>& DemoTypes();

// English first: it is given a larger share.
const std::vector<DemoLanguage>& DemoLanguages();

struct DemoItem {
    int type = 0;    // index in DemoTypes()
    int product = 0; // index in that type's products
    QString DetailsName;
    QString FileName;
    QDateTime DatePosted, LastUpdate; // UTC
    QString SHA1, ISOCRC, FileID;     // FileID empty: the server has none
    quint32 LCID = 0;
    QString FileSize;
};

class DemoGenerator {
public:
    explicit DemoGenerator(quint64 seed) : rng_(seed) {}

    // Every random draw stands in a statement of its own: the order in which
    // function arguments are evaluated is unspecified, and the catalogue must
    // not depend on the compiler.
    DemoItem Next();

private:
    quint64 Below(quint64 n) { return n == 0 ? 0 : rng_() % n; }

    int PickType();

    // `bytes` random bytes as upper-case hex.
    QString Hex(int bytes);

    std::mt19937_64 rng_;
};
