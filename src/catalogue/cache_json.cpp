/*
 * Renders a parsed cache as text by appending to one byte buffer held in memory. CacheToJson
 * writes the header members itself, then hands each list to Array, whose callback writes the
 * fields of one record through Key and a value method. No code here tracks nesting or checks the
 * result, so the output is well formed only because the calls come in the right order: one value
 * after each key, and the closing brace last.
 */
#include "catalogue/cache_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

class JsonOut {
public:
    // Copied without escaping, so it takes only punctuation and names that are already valid where
    // they land.
    void Raw(const char* s) { out_.append(s); }

    void Text(const QString& s) {
        out_.append('"');
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t c = s[i].unicode();
            // The two halves make one character and must be converted together, as UTF-8 has no
            // form for either alone. D83D DE00 becomes the four bytes F0 9F 98 80, and the extra
            // step of i skips the second half.
            if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                out_.append(QStringView(s).mid(i, 2).toUtf8());
                ++i;
            } else if (QChar::isSurrogate(c) || c < 0x20) {
                Escape(c);
            } else if (c == u'"') {
                out_.append("\\\"");
            } else if (c == u'\\') {
                out_.append("\\\\");
            } else if (c < 0x80) {
                // ASCII is the same single byte in UTF-8, which spares common text the temporary
                // string made in the last branch.
                out_.append(char(c));
            } else {
                out_.append(QString(QChar(c)).toUtf8());
            }
        }
        out_.append('"');
    }

    void Number(quint32 v) { out_.append(QByteArray::number(v)); }

    void Date(double v) {
        if (std::isnan(v)) {
            out_.append("\"NaN\"");
        } else if (std::isinf(v)) {
            out_.append(v > 0 ? "\"Infinity\"" : "\"-Infinity\"");
        } else {
            char buf[64];
            // The shortest form of a double takes at most 24 characters, so the buffer cannot run
            // out and the error code needs no check. No terminator is written, hence the length
            // taken from r.ptr.
            const auto r = std::to_chars(buf, buf + sizeof buf, v);
            out_.append(buf, r.ptr - buf);
        }
    }

    // Starts `"name": ` with the separator the position needs.
    void Key(const char* name, bool first) {
        // The separator goes before a field, not after it, so the last field of a record leaves no
        // trailing comma.
        out_.append(first ? "" : ", ");
        out_.append('"');
        out_.append(name);
        out_.append("\": ");
    }

    // Gives the buffer away, so it must be the last call on this object.
    QByteArray Take() { return std::move(out_); }

private:
    void Escape(char16_t c) {
        switch (c) {
        case u'\n':
            out_.append("\\n");
            return;
        case u'\r':
            out_.append("\\r");
            return;
        case u'\t':
            out_.append("\\t");
            return;
        case u'\b':
            out_.append("\\b");
            return;
        case u'\f':
            out_.append("\\f");
            return;
        default:
            char buf[8];
            // Six characters and the terminator take 7 of the 8 bytes.
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
            out_.append(buf);
        }
    }

    QByteArray out_;
};

// Writes `"name": [` records, one per line, `]`.
template <typename List, typename F>
void Array(JsonOut& j, const char* name, const List& list, F&& record) {
    // Starts with a comma, so an array can follow another member but cannot be the first one in
    // the object.
    j.Raw(",\n  \"");
    j.Raw(name);
    j.Raw("\": [");
    bool first = true;
    list.ForEach([&](const auto& r) {
        j.Raw(first ? "\n    {" : ",\n    {");
        record(r);
        j.Raw("}");
        first = false;
    });
    // If no record was written, first is still true and the list closes on the same line as "[]".
    j.Raw(first ? "]" : "\n  ]");
}

} // namespace

QByteArray CacheToJson(const CatalogueCache& cache) {
    JsonOut j;
    const CatalogueCacheHeader& h = cache.Header;
    j.Raw("{\n  \"version\": ");
    j.Text(h.DatabaseVersion.Text());
    j.Raw(",\n  \"databaseUpdate\": ");
    j.Date(h.DatabaseUpdate);
    j.Raw(",\n  \"applicationUpdateLink\": ");
    j.Text(h.ApplicationUpdateLink);
    j.Raw(",\n  \"helpLink\": ");
    j.Text(h.HelpLink);

    Array(j, "productTypes", cache.productTypes, [&](const ProductTypeDetails& r) {
        j.Key("ID", true);
        j.Number(r.ID);
        j.Key("ProductType", false);
        j.Text(r.ProductType);
    });
    Array(j, "productNames", cache.productNames, [&](const ProductNameDetails& r) {
        j.Key("ID", true);
        j.Number(r.ID);
        j.Key("ProductTypeID", false);
        j.Number(r.ProductTypeID);
        j.Key("ProductName", false);
        j.Text(r.ProductName);
    });
    Array(j, "items", cache.items, [&](const ItemRecord& record) {
        const ItemDetails r = record.Details();
        j.Key("ID", true);
        j.Number(r.ID);
        j.Key("ProductNameID", false);
        j.Number(r.ProductNameID);
        j.Key("ProductTypeID", false);
        j.Number(r.ProductTypeID);
        j.Key("LCID", false);
        j.Number(r.LCID);
        j.Key("LastUpdate", false);
        j.Date(r.LastUpdate);
        j.Key("DatePosted", false);
        j.Date(r.DatePosted);
        // The pointers refer to the local r, which outlives the loop below; a temporary in its
        // place would leave them dangling.
        const std::pair<const char*, const QString*> texts[] = {{"DetailsName", &r.DetailsName},
                                                                {"ProductName", &r.ProductName},
                                                                {"ProductType", &r.ProductType},
                                                                {"FileName", &r.FileName},
                                                                {"SHA1", &r.SHA1},
                                                                {"ISOCRC", &r.ISOCRC},
                                                                {"FileSize", &r.FileSize},
                                                                {"FileID", &r.FileID}};
        for (const auto& [name, text] : texts) {
            j.Key(name, false);
            j.Text(*text);
        }
    });
    Array(j, "languages", cache.localNames, [&](const LocalNameDetails& r) {
        j.Key("LCID", true);
        j.Number(r.LCID);
        j.Key("LanguageName", false);
        j.Text(r.LanguageName);
    });
    j.Raw("\n}\n");
    return j.Take();
}
