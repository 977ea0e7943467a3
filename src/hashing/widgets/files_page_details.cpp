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
    if (row >= 0 && row < queue_.Count()) {
        sha1 = queue_.At(row).Text(QueueCol::Sha1);
        crc = queue_.At(row).Text(QueueCol::IsoCrc);
    }
    if (selected && !sha1.isEmpty() && !crc.isEmpty()) {
        d->ComboBox1->clear();
        comboMatchIds_.clear();
        for (quint32 i = 0; i < ctx_.items.Count(); ++i) {
            const ItemRecord item = ctx_.items.At(i);
            if (item.SHA1() != sha1 || item.ISOCRC() != crc)
                continue;
            if (comboMatchIds_.size() >= kMaxMatches)
                break;
            d->ComboBox1->addItem(item.DetailsName().toString());
            comboMatchIds_.push_back(item.ID());
        }
        if (!comboMatchIds_.empty()) {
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
    if (chosen < 0 || size_t(chosen) >= comboMatchIds_.size())
        return;
    const quint32 id = comboMatchIds_[size_t(chosen)];
    for (quint32 i = 0; i < ctx_.items.Count(); ++i) {
        const ItemRecord item = ctx_.items.At(i);
        if (item.ID() == id) {
            d->Memo1->setPlainText(
                MatchDetailLines(ctx_.mui, item.Details()).join(QLatin1Char('\n')));
            return;
        }
    }
}
