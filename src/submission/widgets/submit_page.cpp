/*
 * Shows the waiting lines in a read-only text view, with a submit button and a status row, and
 * applies the worker's reports to the list. The button only emits submissionWanted; the run itself
 * is started elsewhere. Each report goes through HandleSubmitReport to ApplySubmitReport, and the
 * view catches up later from a timer by comparing the list's change counters with those it last
 * showed. All of this reads the list's lines and touches widgets, so it belongs on the window's
 * thread.
 */
#include "submission/widgets/submit_page.h"

#include "language/error_texts.h"
#include "language/notices.h"
#include "language/text_numbers.h"
#include "platform/enable_timer.h"
#include "platform/widgets/accessible_names.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/status_icon.h"
#include "platform/worker_report.h"
#include "submission/list_failure_text.h"
#include "submission/submit_handling.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

// The page's widgets; tests find them by their object names.
struct SubmitPage::Private {
    explicit Private(const SubmitPageContext& context) : ctx(context) {}
    SubmitPageContext ctx;
    SubmitList::Changes shown; // the list's changes Memo2 shows
    QTimer* memoTimer = nullptr;
    // Set by the first failed list change and cleared by the next good one, so that a row of
    // failures opens one box instead of one per line.
    bool listErrorShown = false;
    int setAsideThisRun = 0; // told once, when the run ends
    QPlainTextEdit* Memo2 = nullptr;
    QPushButton* Button3 = nullptr;
    StatusIconButton* ToolButton1 = nullptr;
    QLabel* Panel19 = nullptr;
    QTimer* Timer3 = nullptr;
};

SubmitPage::SubmitPage(const SubmitPageContext& context, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>(context)) {
    setObjectName(QStringLiteral("Panel18"));
    d->Memo2 = new QPlainTextEdit(this);
    d->Memo2->setObjectName(QStringLiteral("Memo2"));
    d->Memo2->setReadOnly(true);
    d->Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    d->Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d->Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d->Memo2->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    d->Button3 = new QPushButton(this);
    d->Button3->setObjectName(QStringLiteral("Button3"));
    connect(d->Button3, &QPushButton::clicked, this, &SubmitPage::Button3Click);

    auto* panel16 = new QWidget(this);
    panel16->setObjectName(QStringLiteral("Panel16"));
    panel16->setFixedHeight(22);
    auto* toolBar3 = new QToolBar(panel16);
    toolBar3->setObjectName(QStringLiteral("ToolBar3"));
    toolBar3->setIconSize(QSize(16, 16));
    d->ToolButton1 = new StatusIconButton(toolBar3);
    d->ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    toolBar3->addWidget(d->ToolButton1);
    toolBar3->addSeparator();
    d->Panel19 = new QLabel(panel16);
    d->Panel19->setObjectName(QStringLiteral("Panel19"));
    // Changes with every line: clipped, never resizing the window's layout.
    d->Panel19->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* statusRow = new QHBoxLayout(panel16);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->addWidget(toolBar3);
    statusRow->addWidget(d->Panel19, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(d->Memo2, 1);
    column->addWidget(d->Button3);
    column->addWidget(panel16);

    // Gathers a burst of reports into one edit of the view, at most about every 100 ms.
    d->memoTimer = new QTimer(this);
    d->memoTimer->setSingleShot(true);
    d->memoTimer->setInterval(100);
    connect(d->memoTimer, &QTimer::timeout, this, &SubmitPage::RefreshMemo);

    d->Timer3 = new QTimer(this);
    d->Timer3->setObjectName(QStringLiteral("Timer3"));
    d->Timer3->setInterval(500);
    // The worker clears the flag before its last report, so a tick that falls between the two
    // leaves the icon alone.
    connect(d->Timer3, &QTimer::timeout, this, [this] {
        if (d->ctx.submitActive.load())
            d->ToolButton1->Blink();
    });
}

// Left to QWidget's destructor, the children would outlive `d`. Only direct children are listed,
// because each deletes its own; a recursive list would delete the inner ones twice.
SubmitPage::~SubmitPage() {
    // The widgets go before what their handlers use.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void SubmitPage::ReportListResult(bool ok, const QString& error) {
    if (ok) {
        d->listErrorShown = false;
        return;
    }
    if (d->listErrorShown)
        return;
    // Set before the box opens, so that a failure reported while it is open adds no second box.
    d->listErrorShown = true;
    // In the interface's language; the list's own English sentence, with
    // the system's words, as the details.
    const QString text = ListFailureText(d->ctx.list.LastFailure(), d->ctx.mui.Language);
    // Without a translated text the English sentence becomes the message, and the details stay
    // empty rather than repeat it.
    ShowMessageBox(this, text.isEmpty() ? error : text, BoxKind::Error,
                   text.isEmpty() ? QString() : error);
}

// A running timer is not restarted: reports arriving less than 100 ms apart would otherwise put
// the refresh off until they stop.
void SubmitPage::ScheduleMemoRefresh() {
    if (!d->memoTimer->isActive())
        d->memoTimer->start();
}

// Edits only the two ends of the text where the counters allow it, since setting the whole text
// for each change would cost more the longer the list is.
void SubmitPage::RefreshMemo() {
    d->memoTimer->stop();
    const SubmitList& list = d->ctx.list;
    const SubmitList::Changes now = list.ChangeCount();
    const QStringList& lines = list.Lines();
    const quint64 removed = now.removedFront - d->shown.removedFront;
    const quint64 appended = now.appended - d->shown.appended;
    QTextDocument* doc = d->Memo2->document();
    // An empty document still has one (empty) block.
    const qsizetype shownLines = doc->isEmpty() ? 0 : doc->blockCount();
    // With 5 lines shown, 2 removed and 1 appended, the list must hold 4. The check on `removed`
    // is needed besides the sum: 7 removed and 4 appended also give 2 through unsigned
    // wrap-around, yet some of those lines were never shown and cannot be cut. Such a case reads
    // the list anew.
    const bool follows = now.generation == d->shown.generation && removed <= quint64(shownLines) &&
                         quint64(shownLines) - removed + appended == quint64(lines.size());
    d->shown = now;
    if (!follows) {
        d->Memo2->setPlainText(lines.join(QLatin1Char('\n')));
        return;
    }
    if (removed > 0) {
        QTextCursor cut(doc);
        // The last block has no next block to move to, so removing every line selects the document
        // instead. Otherwise the selection runs from the start to the beginning of the first line
        // kept, line breaks included.
        if (removed == quint64(shownLines)) {
            cut.select(QTextCursor::Document);
        } else {
            cut.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(removed));
        }
        cut.removeSelectedText();
    }
    if (appended > 0) {
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        QString text = lines.sliced(lines.size() - qsizetype(appended)).join(QLatin1Char('\n'));
        // Tested after the cut: if that emptied the view, a leading line break would leave a blank
        // first line and put the block count one too high for the next refresh.
        if (!doc->isEmpty())
            text.prepend(QLatin1Char('\n'));
        end.insertText(text);
    }
}

void SubmitPage::UpdateStatusText() {
    if (!d->ctx.submitActive.load()) {
        d->Panel19->clear();
        return;
    }
    // Text 28 is a number mask: its "0" stands for the count of lines.
    QString remaining = d->ctx.mui[text::RemainingItems];
    // Only the first "0" is replaced, so "0 left" with 12 lines becomes "12 left"; a text without
    // one is shown unchanged.
    const qsizetype zero = remaining.indexOf(QLatin1Char('0'));
    if (zero >= 0)
        remaining.replace(zero, 1, QString::number(d->ctx.list.Count()));
    d->Panel19->setText(d->ctx.mui[text::SubmitProgress] + QStringLiteral(" - ") + remaining);
}

// The constructor sets no texts, so the button stays blank until the first call.
void SubmitPage::ApplyLanguage() {
    d->Button3->setText(d->ctx.mui[text::Submit]);
    UpdateStatusText();
    NameControlsForScreenReaders(this, {{d->Memo2, d->ctx.mui[text::SubmitFileInformation]},
                                        {d->ToolButton1, d->ctx.mui[text::SubmitProgress]}});
}

void SubmitPage::Button3Click() {
    if (d->ctx.submitActive.load())
        return;
    emit submissionWanted();
}

// The count is cleared at once and the finished text is captured by value, so a new run cannot
// alter the delayed message. The timer is tied to the page and does not fire once the page is
// gone.
void SubmitPage::ReportSetAsideLines() {
    if (d->setAsideThisRun == 0)
        return;
    const QString text = NoticeText(Notice::LinesSetAside, d->ctx.info.LanguageID)
                             .arg(d->setAsideThisRun)
                             .arg(QDir::toNativeSeparators(d->ctx.list.SetAsidePath()));
    d->setAsideThisRun = 0;
    // Shown once the worker has been let go.
    QTimer::singleShot(0, this, [this, text] { ShowMessageBox(this, text, BoxKind::Error); });
}

void SubmitPage::HandleSubmitReport(int code, qintptr detail, const QString& failure) {
    switch (code) {
    case CodeStarted:
        EnableTimer(d->Timer3);
        d->ToolButton1->SetPicture(0);
        d->setAsideThisRun = 0;
        break;
    case CodeProgress:
        EnableTimer(d->Timer3);
        {
            QString error;
            // A line counts as set aside only if the list got shorter: 7 before and 6 after adds
            // one, while 7 and 7 means it could not be moved and is still first.
            const int before = d->ctx.list.Count();
            // Must be done before returning: after sending a set-aside report the worker compares
            // the first line with the one it reported, and ends the run if it is still there.
            const bool ok = ApplySubmitReport(d->ctx.list, code, detail, &error);
            if (detail == SubmitLineSetAside && d->ctx.list.Count() < before)
                ++d->setAsideThisRun;
            ScheduleMemoRefresh();
            ReportListResult(ok, error);
        }
        break;
    case CodeFinished:
        d->Timer3->stop();
        d->ToolButton1->SetPicture(0);
        ApplySubmitReport(d->ctx.list, code); // a failed delete is passed over
        ReportSetAsideLines();
        break;
    case CodeFailed:
        d->Timer3->stop();
        d->ToolButton1->SetPicture(0);
        {
            QString error;
            // The detail of this code numbers the failure's notes and says nothing about a line,
            // so 0 is passed on.
            const bool ok = ApplySubmitReport(d->ctx.list, code, 0, &error);
            // Clears the status text before a box can hold up the rest of the handler.
            UpdateStatusText();
            ReportListResult(ok, error);
        }
        ReportSetAsideLines();
        ShowMessageBox(this, d->ctx.mui[text::ConnectFailed], BoxKind::Error,
                       ServerWordsDetails(failure, d->ctx.mui.Language));
        break;
    default:
        break;
    }
    UpdateStatusText();
}
