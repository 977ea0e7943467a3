#include "browser/item_texts.h"
#include "browser/widgets/browser_page.h"
#include "browser/widgets/browser_page_private.h"
#include "language/text_numbers.h"
#include "platform/display_format.h"
#include "platform/system_locale.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Images of the item list.
enum ItemImage : int { ImagePlaceholder = 0, ImageNoLink = 1, ImageLink = 2 };

// From this many items on, keystrokes filter in the background.
constexpr int kBackgroundFilterFrom = 65536;

// The wait cursor for as long as the object lives.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

ItemFilter BrowserPage::CurrentFilter() const {
    ItemFilter filter;
    filter.canBeDownloaded = d->Canbedownloaded1->isChecked();
    filter.cannotBeDownloaded = d->Cannotbedownloaded1->isChecked();
    filter.typeId = CurrentTypeID;
    filter.nameId = CurrentNameID;
    filter.keyword = d->Edit1->text();
    return filter;
}

void BrowserPage::RefillItemList() {
    StopBackgroundRefills(); // what they would show is out of date
    const WaitCursor wait;
    // Once, so that the cursor shows; input waits, so that no keystroke starts
    // a refill inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ShowFilteredItems(*d->table.Filter(CurrentFilter()));
}

void BrowserPage::ShowFilteredItems(const std::vector<int>& passed) {
    d->ListView1->setUpdatesEnabled(false);
    std::vector<ItemListModel::Row> rows;
    rows.reserve(passed.empty() ? 1 : passed.size());
    for (const int index : passed) {
        const ItemEntry& e = d->table.At(index);
        rows.push_back({index, qint32(e.lcid), qint16(e.hasLink ? ImageLink : ImageNoLink)});
    }
    QString placeholder;
    d->placeholderWithoutText = false;
    if (rows.empty()) {
        placeholder = ctx_.mui[text::NoResults];
        d->placeholderWithoutText = placeholder.isEmpty();
        rows.push_back(
            {ItemListModel::kPlaceholderKey, qint32(SystemDefaultLcid()), ImagePlaceholder});
    }
    d->items->SetRows(std::move(rows), placeholder);

    UpdateSelectionSummary();
    d->ListView1->AutoSizeColumns();
    d->ListView1->setUpdatesEnabled(true);
}

void BrowserPage::Edit1Change() {
    UpdateToolButton2();
    // A small catalogue filters faster than a hand-over to another thread.
    if (d->table.Count() < kBackgroundFilterFrom)
        RefillItemList();
    else
        StartBackgroundRefill();
}

void BrowserPage::StartBackgroundRefill() {
    for (Private::FilterRun& run : d->filterRuns)
        run.cancel->store(true);
    Private::FilterRun run;
    run.id = ++d->newestFilterRun;
    run.thread = std::thread([this, filter = CurrentFilter(), id = run.id, cancel = run.cancel] {
        std::optional<std::vector<int>> passed = d->table.Filter(filter, cancel.get());
        if (!passed)
            return;
        // Dropped unread if the page is gone by then.
        QMetaObject::invokeMethod(
            this, [this, id, rows = std::move(*passed)] { BackgroundRefillDone(id, rows); },
            Qt::QueuedConnection);
    });
    d->filterRuns.push_back(std::move(run));
}

void BrowserPage::BackgroundRefillDone(quint64 run, const std::vector<int>& passed) {
    if (run != d->newestFilterRun)
        return;
    // Every run has given up or finished by now.
    StopBackgroundRefills();
    ShowFilteredItems(passed);
}

void BrowserPage::StopBackgroundRefills() {
    for (Private::FilterRun& run : d->filterRuns)
        run.cancel->store(true);
    for (Private::FilterRun& run : d->filterRuns)
        run.thread.join();
    d->filterRuns.clear();
    ++d->newestFilterRun; // a result already on its way is out of date
}

void BrowserPage::ToolButton2Click() {
    if (d->Edit1->text().isEmpty())
        d->Edit1->setFocus();
    else
        d->Edit1->clear();
}

void BrowserPage::Allitems1Click() {
    if (d->Canbedownloaded1->isChecked() && d->Cannotbedownloaded1->isChecked())
        return;
    d->Canbedownloaded1->setChecked(true);
    d->Cannotbedownloaded1->setChecked(true);
    RefillItemList();
}

void BrowserPage::GroupingbyLanguage1Click() {
    d->ListView1->SetGroupView(d->GroupingbyLanguage1->isChecked());
}

QStringList BrowserPage::ItemRowTexts(int row) const {
    QStringList texts;
    for (int column = 0; column < ItemColumnCount; ++column)
        texts.append(d->ListView1->Model()->Text(row, column));
    return texts;
}

void BrowserPage::Button1Click() {
    const GroupedListModel* model = d->ListView1->Model();
    QStringList links;
    for (const int row : d->ListView1->SelectedRows())
        if (model->Image(row) == ImageLink)
            links.append(model->Text(row, ColLink));
    QGuiApplication::clipboard()->setText(ClipboardText(links));
    ShowStatusNote(ctx_.mui[text::LinksCopied].arg(FormatGroupedInteger(links.size())));
}

void BrowserPage::Button2Click() {
    QList<QStringList> rows;
    for (const int row : d->ListView1->SelectedRows())
        rows.append(ItemRowTexts(row));
    QGuiApplication::clipboard()->setText(DetailsClipboardText(ctx_.mui, rows));
}

bool BrowserPage::ListView1KeyPress(int key, Qt::KeyboardModifiers modifiers) {
    // The list's own handling would copy the current cell on Ctrl+C and select
    // the group headers on Ctrl+A, so the shortcuts handled here stop there.
    const bool control = (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
                         Qt::ControlModifier;
    if (key == Qt::Key_Escape && !control) {
        d->ListView1->ClearRowSelection();
        UpdateSelectionSummary();
        return false;
    }
    if (!control)
        return false;
    switch (key) {
    case Qt::Key_A:
        d->ListView1->SelectAllRows();
        UpdateSelectionSummary();
        return true;
    case Qt::Key_I:
        d->ListView1->InvertRowSelection();
        UpdateSelectionSummary();
        return true;
    case Qt::Key_D:
        Button1Click();
        return true;
    case Qt::Key_C:
        Button2Click();
        return true;
    default:
        return false;
    }
}
