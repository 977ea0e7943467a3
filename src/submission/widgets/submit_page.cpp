#include "submission/widgets/submit_page.h"

#include "language/notices.h"
#include "language/text_numbers.h"
#include "platform/enable_timer.h"
#include "platform/widgets/accessible_names.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/status_icon.h"
#include "platform/worker_report.h"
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
    QPlainTextEdit* Memo2 = nullptr;
    QPushButton* Button3 = nullptr;
    StatusIconButton* ToolButton1 = nullptr;
    QLabel* Panel19 = nullptr;
    QTimer* Timer3 = nullptr;
};

SubmitPage::SubmitPage(const SubmitPageContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context), d(std::make_unique<Private>()) {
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

    memoTimer_ = new QTimer(this);
    memoTimer_->setSingleShot(true);
    memoTimer_->setInterval(100);
    connect(memoTimer_, &QTimer::timeout, this, &SubmitPage::RefreshMemo);

    d->Timer3 = new QTimer(this);
    d->Timer3->setObjectName(QStringLiteral("Timer3"));
    d->Timer3->setInterval(500);
    connect(d->Timer3, &QTimer::timeout, this, [this] {
        if (ctx_.submitActive.load())
            d->ToolButton1->Blink();
    });
}

SubmitPage::~SubmitPage() {
    // The widgets go before what their handlers use.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void SubmitPage::ReportListResult(bool ok, const QString& error) {
    if (ok) {
        listErrorShown_ = false;
        return;
    }
    if (listErrorShown_)
        return;
    listErrorShown_ = true;
    ShowMessageBox(this, error, BoxKind::Error);
}

void SubmitPage::ScheduleMemoRefresh() {
    if (!memoTimer_->isActive())
        memoTimer_->start();
}

void SubmitPage::RefreshMemo() {
    memoTimer_->stop();
    const SubmitList& list = ctx_.list;
    const SubmitList::Changes now = list.ChangeCount();
    const QStringList& lines = list.Lines();
    const quint64 removed = now.removedFront - shown_.removedFront;
    const quint64 appended = now.appended - shown_.appended;
    QTextDocument* doc = d->Memo2->document();
    // An empty document still has one (empty) block.
    const qsizetype shownLines = doc->isEmpty() ? 0 : doc->blockCount();
    const bool follows = now.generation == shown_.generation && removed <= quint64(shownLines) &&
                         quint64(shownLines) - removed + appended == quint64(lines.size());
    shown_ = now;
    if (!follows) {
        d->Memo2->setPlainText(lines.join(QLatin1Char('\n')));
        return;
    }
    if (removed > 0) {
        QTextCursor cut(doc);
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
        if (!doc->isEmpty())
            text.prepend(QLatin1Char('\n'));
        end.insertText(text);
    }
}

void SubmitPage::UpdateStatusText() {
    if (!ctx_.submitActive.load()) {
        d->Panel19->clear();
        return;
    }
    // Text 28 is a number mask: its "0" stands for the count of lines.
    QString remaining = ctx_.mui[text::RemainingItems];
    const qsizetype zero = remaining.indexOf(QLatin1Char('0'));
    if (zero >= 0)
        remaining.replace(zero, 1, QString::number(ctx_.list.Count()));
    d->Panel19->setText(ctx_.mui[text::SubmitProgress] + QStringLiteral(" - ") + remaining);
}

void SubmitPage::ApplyLanguage() {
    d->Button3->setText(ctx_.mui[text::Submit]);
    UpdateStatusText();
    NameControlsForScreenReaders(this, {{d->Memo2, ctx_.mui[text::SubmitFileInformation]},
                                        {d->ToolButton1, ctx_.mui[text::SubmitProgress]}});
}

void SubmitPage::Button3Click() {
    if (ctx_.submitActive.load())
        return;
    emit submissionWanted();
}

void SubmitPage::ReportSetAsideLines() {
    if (setAsideThisRun_ == 0)
        return;
    const QString text = NoticeText(Notice::LinesSetAside, ctx_.info.LanguageID)
                             .arg(setAsideThisRun_)
                             .arg(QDir::toNativeSeparators(ctx_.list.SetAsidePath()));
    setAsideThisRun_ = 0;
    // Shown once the worker has been let go.
    QTimer::singleShot(0, this, [this, text] { ShowMessageBox(this, text, BoxKind::Error); });
}

void SubmitPage::HandleSubmitReport(int code, qintptr detail) {
    switch (code) {
    case CodeStarted:
        EnableTimer(d->Timer3);
        d->ToolButton1->SetPicture(0);
        setAsideThisRun_ = 0;
        break;
    case CodeProgress:
        EnableTimer(d->Timer3);
        {
            QString error;
            const int before = ctx_.list.Count();
            const bool ok = ApplySubmitReport(ctx_.list, code, detail, &error);
            if (detail == SubmitLineSetAside && ctx_.list.Count() < before)
                ++setAsideThisRun_;
            ScheduleMemoRefresh();
            ReportListResult(ok, error);
        }
        break;
    case CodeFinished:
        d->Timer3->stop();
        d->ToolButton1->SetPicture(0);
        ApplySubmitReport(ctx_.list, code); // a failed delete is passed over
        ReportSetAsideLines();
        break;
    case CodeFailed:
        d->Timer3->stop();
        d->ToolButton1->SetPicture(0);
        {
            QString error;
            const bool ok = ApplySubmitReport(ctx_.list, code, 0, &error);
            UpdateStatusText();
            ReportListResult(ok, error);
        }
        ReportSetAsideLines();
        ShowMessageBox(this, ctx_.mui[text::ConnectFailed], BoxKind::Error);
        break;
    default:
        break;
    }
    UpdateStatusText();
}
