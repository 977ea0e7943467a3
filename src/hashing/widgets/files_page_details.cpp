// The details area: the catalogue items that match the selected row's
// hashes, in the chooser d->ComboBox1, and the chosen item's lines in d->Memo1.

#include "hashing/widgets/files_page.h"
#include "hashing/widgets/files_page_private.h"

#include "hashing/worker/hash_texts.h"

#include <QComboBox>
#include <QPlainTextEdit>

namespace {

// The chooser lists at most this many matches.
constexpr size_t kMaxMatches = 1024;

} // namespace

void FilesPage::ListView2SelectItem(int row, bool selected) {
    QString sha1, crc;
    if (row >= 0 && row < d->queue.Count()) {
        sha1 = d->queue.At(row).Text(QueueCol::Sha1);
        crc = d->queue.At(row).Text(QueueCol::IsoCrc);
    }
    if (selected && !sha1.isEmpty() && !crc.isEmpty()) {
        d->ComboBox1->clear();
        d->comboMatchIds.clear();
        for (quint32 i = 0; i < d->ctx.items.Count(); ++i) {
            const ItemRecord item = d->ctx.items.At(i);
            if (item.SHA1() != sha1 || item.ISOCRC() != crc)
                continue;
            if (d->comboMatchIds.size() >= kMaxMatches)
                break;
            d->ComboBox1->addItem(item.DetailsName().toString());
            d->comboMatchIds.push_back(item.ID());
        }
        if (!d->comboMatchIds.empty()) {
            // With one match the chooser keeps its visibility.
            if (d->ComboBox1->count() > 1)
                d->ComboBox1->setVisible(true);
            d->ComboBox1->setCurrentIndex(0);
            ComboBox1Change();
            return;
        }
    }
    d->ComboBox1->hide();
    d->Memo1->clear();
    d->Memo1->setEnabled(false);
}

void FilesPage::ComboBox1Change() {
    d->Memo1->setEnabled(true);
    d->Memo1->clear();
    const int chosen = d->ComboBox1->currentIndex();
    if (chosen < 0 || size_t(chosen) >= d->comboMatchIds.size())
        return;
    const quint32 id = d->comboMatchIds[size_t(chosen)];
    for (quint32 i = 0; i < d->ctx.items.Count(); ++i) {
        const ItemRecord item = d->ctx.items.At(i);
        if (item.ID() == id) {
            d->Memo1->setPlainText(
                MatchDetailLines(d->ctx.mui, item.Details()).join(QLatin1Char('\n')));
            return;
        }
    }
}
