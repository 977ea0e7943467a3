// Hashing runs on the files page: results, stops, commands during a run and
// the reasons and pictures rows end with.

#include "files_page_test_fixture.h"

// Drives the files page with real files and its own buttons and menu, and checks rows, submission
// list, status line and buttons against each other. A test writes files, queues them, then either
// runs to the end or has the gate hold the worker inside a large file, so that the middle of a run
// can be examined without racing it. Tests that hold the worker wait with the QTRY macros, which
// keep the event loop turning, and tell runs apart by the count in finished_. Files are catalogued
// before the run, because that decides which rows end as found.
class TestFilesPageHashing : public FilesPageTest {
    Q_OBJECT

private slots:
    void foundAndNotFoundGoToSubmitList();
    void stopInMiddleOfLargeFile();
    void deletedFileDoesNotStallRun();
    void startWithEmptyQueue();
    void commandsDuringRun_data();
    void commandsDuringRun();
    void systemReasonsInTheInterfaceLanguage_data();
    void systemReasonsInTheInterfaceLanguage();
    void rowPictureMatchesItsTexts();
};

// Takes one matching and one non-matching file through a whole run, then follows the same results
// through the four places they end up in: the row, the fileHashed signal, the submission list and
// the list view's model.
void TestFilesPageHashing::foundAndNotFoundGoToSubmitList() {
    const QString known = WriteFile(Path("known.bin"), Bytes(300000, 1));
    const QString unknown = WriteFile(Path("unknown.bin"), Bytes(1234, 2));
    Catalogue(known, 1, "Known item", kKnownDigests);
    // A lower-case copy of the unknown file's hashes does not match.
    Digests lowerCase = kUnknownDigests;
    // Just the SHA-1 changes case; the other digests stay equal to the unknown file's. The row
    // must still end as not found, so the catalogue lookup has to compare the SHA-1 by exact case.
    lowerCase.sha1 = lowerCase.sha1.toLower();
    Catalogue(unknown, 2, "Lower case", lowerCase);
    AddFiles({known, unknown});
    QCOMPARE(page_->Queue().Count(), 2);
    // The row shows the size grouped for reading, while the submission line further down must
    // carry the plain digits 1234.
    QCOMPARE(Row(unknown).Text(QueueCol::FileSize), FormatGroupedInteger(1234));
    QCOMPARE(Row(unknown).Text(QueueCol::FilePath), dir_->path() + '/');
    QCOMPARE(Row(unknown).Text(QueueCol::FileName), QStringLiteral("unknown.bin"));

    // The spy has to exist before the run starts, as it records just the signals emitted after its
    // construction.
    QSignalSpy hashed(page_, &FilesPage::fileHashed);
    QVERIFY(RunToEnd());
    QCOMPARE(finished_, 1);
    QCOMPARE(StateOf(known), RowState::Found);
    QCOMPARE(Row(known).Text(QueueCol::State), kFound);
    QCOMPARE(StateOf(unknown), RowState::NotFound);
    QCOMPARE(Row(unknown).Text(QueueCol::State), kNotFound);

    // Every file hashed is handed on, found or not, in the order they
    // completed: "SHA1,CRC,FILEID,SIZE".
    QStringList handed;
    // Each signal carries four values, joined here in the order Values() gives them, so one string
    // comparison covers all the fields and the order of files as well.
    for (const QList<QVariant>& values : std::as_const(hashed))
        handed << QStringList{values[0].toString(), values[1].toString(), values[2].toString(),
                              QString::number(values[3].toLongLong())}
                      .join(',');
    QCOMPARE(handed, (QStringList{kKnownDigests.Values(), kUnknownDigests.Values()}));

    // The dots between hours, minutes and seconds match any character, so the separator is left
    // open while the digit counts and the rest of the layout are fixed.
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d.\\d\\d.\\d\\d$"));
    const std::pair<QString, Digests> files[] = {{known, kKnownDigests},
                                                 {unknown, kUnknownDigests}};
    for (const auto& [path, digests] : files) {
        // A reference into the queue is enough here: the run is over and nothing in the loop adds
        // or removes rows.
        const QueueRow& row = Row(path);
        QCOMPARE(row.Text(QueueCol::Sha1), digests.sha1);
        QCOMPARE(row.Text(QueueCol::IsoCrc), digests.crc);
        QCOMPARE(row.Text(QueueCol::FileId), digests.fileId);
        QVERIFY(time.match(row.Text(QueueCol::StartTime)).hasMatch());
        QVERIFY(time.match(row.Text(QueueCol::EndTime)).hasMatch());
        QVERIFY(row.Text(QueueCol::Elapsed).endsWith("Seconds"));
        QVERIFY(row.Text(QueueCol::Speed).endsWith("MB/s"));
    }
    // The submission list takes each with its fingerprint, the SHA-1 of the
    // rest of the line (from sha1sum).
    QCOMPARE(w_->submitList.Lines(),
             (QStringList{"154C5D325F980F74E3A49E76EFBFC886B087EBE1," + kKnownDigests.Values(),
                          "937C63D4FA0441034A3B94E934A3C8D46CD01765," + kUnknownDigests.Values()}));
    // Parsing the line back shows that the size survives the round trip as bare digits, without
    // the grouping used in the row.
    QCOMPARE(ParseSubmitLine(w_->submitList.Lines()[1]).FileSize, QStringLiteral("1234"));

    // The list shows the same: pictures and groups follow the states.
    page_->SyncList();
    // The model is read after SyncList, which brings the list up to date with the queue; the
    // checks above read the queue's rows directly.
    GroupedListModel* model = NamedChild<GroupedListView>(page_, "ListView2")->Model();
    // Picture numbers are the RowState values, so 2 stands for a found row; the group number for
    // found is 2 as well, and 3 for not found.
    QCOMPARE(model->Image(RowOf(known)), 2);
    QCOMPARE(GroupIdOf(model, RowOf(known)), 2);
    QCOMPARE(GroupIdOf(model, RowOf(unknown)), 3);
    QCOMPARE(model->Text(RowOf(unknown), QueueCol::State), kNotFound);

    // The page is idle again: the stop button is the checked one, the progress timer is off, the
    // status line is empty and the hashing flag is down.
    QVERIFY(NamedChild<QToolButton>(page_, "ToolButton7")->isChecked());
    QVERIFY(!NamedChild<QTimer>(page_, "Timer2")->isActive());
    QCOMPARE(NamedChild<StatusIconButton>(page_, "ToolButton13")->Picture(), 0);
    QVERIFY(NamedChild<QLabel>(page_, "Panel15")->text().isEmpty());
    QVERIFY(!w_->hashing.load());
}

// Stops a run while the worker is held part way through the first of two files. The stopped file
// must go back to plain waiting with nothing half done left in its row, and the second must not be
// touched.
void TestFilesPageHashing::stopInMiddleOfLargeFile() {
    const QString big = WriteFile(Path("big.bin"), Bytes(8 << 20, 3));
    const QString next = WriteFile(Path("next.bin"), Bytes(5000, 4));
    AddFiles({big, next});
    WorkerGate& gate = *gate_;
    // The hold is set before the start button is clicked; set later, the worker could already be
    // past the point where it should stop.
    gate.Hold(big);
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton6"), Qt::LeftButton);
    // The worker reaches the gate in its own time, so this waits for it. From here until the
    // release the byte counts stand still.
    QTRY_VERIFY(gate.reached.load());
    QVERIFY(NamedChild<QToolButton>(page_, "ToolButton6")->isChecked());
    QCOMPARE(StateOf(big), RowState::Hashing);
    QVERIFY(!Row(big).Text(QueueCol::StartTime).isEmpty());

    // The timer shows the share read so far, in the row and the status line.
    const HashProgress progress = w_->hashInfo.Snapshot();
    // Strictly between the two ends: at zero or at the full size the percentages below would prove
    // nothing about a partly read file.
    QVERIFY(progress.BytesDone > 0 && progress.BytesDone < progress.BytesTotal);
    const double percent = double(progress.BytesDone) * 100 / double(progress.BytesTotal);
    // The row's text changes at a later timer tick, hence the retrying comparison. The expected
    // text is fixed because the held worker reads no further.
    QTRY_COMPARE(Row(big).Text(QueueCol::State), HashStateText(w_->mui, percent));
    // The second file's 5000 bytes join the divisor. With 1 MiB read, for example, the row would
    // stand at 12.50% of 8388608 bytes, but the run at about 12.49% of 8393608.
    const double overall = double(progress.BytesDone) * 100 / double(progress.BytesTotal + 5000);
    QTRY_VERIFY(NamedChild<QLabel>(page_, "Panel15")
                    ->text()
                    .startsWith("Hash - " + FormatFixed2(overall) + "% | Remainder - "));
    // Beside it, where the whole run stands: the file being read is not yet done.
    const QString run = "0 of 2 files (" + FormatSize(progress.BytesDone) + " of " +
                        FormatSize((8 << 20) + 5000) + ")";
    // The run text is matched anywhere in the label because it follows the remaining time, which
    // cannot be predicted. The label is printed on failure for the same reason.
    QTRY_VERIFY2(NamedChild<QLabel>(page_, "Panel15")->text().contains(run),
                 qPrintable(NamedChild<QLabel>(page_, "Panel15")->text()));
    QVERIFY(NamedChild<QTimer>(page_, "Timer2")->isActive());

    // The order matters: the click lowers the hashing flag at once, and the worker is let go after
    // that. Released first, it could read the file to its end before the stop arrived.
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton7"), Qt::LeftButton);
    QVERIFY(!w_->hashing.load());
    gate.release.release();
    // The flag going down is a request; the run is over when the finish has been counted and the
    // worker no longer runs. Checking the rows earlier would race it.
    QTRY_VERIFY(finished_ == 1 && !w_->running.load());

    QCOMPARE(StateOf(big), RowState::Waiting);
    QCOMPARE(Row(big).Text(QueueCol::State), kWaiting);
    QCOMPARE(Row(big).Text(QueueCol::StartTime), QString());
    QCOMPARE(Row(big).Text(QueueCol::Sha1), QString());
    QCOMPARE(StateOf(next), RowState::Waiting);
    // Neither file was completed, so nothing may have been handed to the submission list.
    QVERIFY(w_->submitList.Lines().isEmpty());
    QVERIFY(NamedChild<QToolButton>(page_, "ToolButton7")->isChecked());
    QVERIFY(NamedChild<QLabel>(page_, "Panel15")->text().isEmpty());

    // The next start hashes it from its first byte.
    w_->workerHook = nullptr;
    // The worker hook is cleared beforehand, so nothing installed through it acts on this run.
    // Both files are waiting and both get hashed, which gives the two submission lines.
    QVERIFY(RunToEnd());
    QCOMPARE(StateOf(big), RowState::NotFound);
    QCOMPARE(w_->submitList.Lines().size(), 2);
}

// A file that disappears between being queued and being read must cost just its own row, not the
// run: the files before and after it are hashed as usual.
void TestFilesPageHashing::deletedFileDoesNotStallRun() {
    const QString a = WriteFile(Path("a.bin"), Bytes(100, 5));
    const QString gone = WriteFile(Path("gone.bin"), Bytes(200, 6));
    const QString c = WriteFile(Path("c.bin"), Bytes(300, 7));
    AddFiles({a, gone, c});
    // Removed after queueing, so the row exists and the failure comes up in the worker rather than
    // when adding.
    QVERIFY(QFile::remove(gone));
    QVERIFY(RunToEnd());
    QCOMPARE(finished_, 1);
    QCOMPARE(StateOf(a), RowState::NotFound);
    QCOMPARE(StateOf(c), RowState::NotFound);
    // A failed row keeps the waiting state, which lets a later start try it again; the reason
    // shows in its State text alone.
    QCOMPARE(StateOf(gone), RowState::Waiting);
    QCOMPARE(Row(gone).Text(QueueCol::State),
             "The file or folder does not exist (" + SystemErrorText(ENOENT) + ")");
    QCOMPARE(Row(gone).Text(QueueCol::StartTime), QString());
    QCOMPARE(w_->submitList.Lines().size(), 2);
    // The reason belongs in the row. A message box would hold up the run until someone closed it.
    QVERIFY(messages_.isEmpty());

    // Back in place, it is hashed at the next start.
    WriteFile(gone, Bytes(200, 6));
    // The other two rows already have results and are not taken again, so this run adds one line:
    // 2 + 1 = 3.
    QVERIFY(RunToEnd());
    QCOMPARE(StateOf(gone), RowState::NotFound);
    QCOMPARE(w_->submitList.Lines().size(), 3);
}

// With nothing to pick, the run must still report its end once and put the buttons and timer back,
// or the page would look busy for good.
void TestFilesPageHashing::startWithEmptyQueue() {
    QVERIFY(RunToEnd());
    QCOMPARE(finished_, 1);
    QVERIFY(NamedChild<QToolButton>(page_, "ToolButton7")->isChecked());
    QVERIFY(!NamedChild<QTimer>(page_, "Timer2")->isActive());
}

// Each row names a menu action by its object name, then the rows and states expected while the
// large file is still held, the states once the run has ended, and the number of submission lines.
// Names and states are parallel lists in queue order.
void TestFilesPageHashing::commandsDuringRun_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("rowsAfterCommand");
    QTest::addColumn<QList<RowState>>("statesAfterCommand");
    QTest::addColumn<QList<RowState>>("statesAfterRun");
    QTest::addColumn<int>("submitLines");
    using S = RowState;
    // Rows: found, not found, big (being hashed), waiting.
    QTest::newRow("reset all") << "All1" << QStringList{"found", "notfound", "big", "waiting"}
                               << QList<S>{S::Waiting, S::Waiting, S::Hashing, S::Waiting}
                               << QList<S>{S::Found, S::NotFound, S::NotFound, S::NotFound} << 4;
    // The row reset to waiting lies above the one being hashed, yet the same run must come back to
    // it and find it again.
    QTest::newRow("reset found") << "Foundinthedatabase1"
                                 << QStringList{"found", "notfound", "big", "waiting"}
                                 << QList<S>{S::Waiting, S::NotFound, S::Hashing, S::Waiting}
                                 << QList<S>{S::Found, S::NotFound, S::NotFound, S::NotFound} << 4;
    // Clearing spares the row being hashed. The first run's two submission lines outlive their
    // rows, so with the large file there are 3.
    QTest::newRow("clear all") << "All2" << QStringList{"big"} << QList<S>{S::Hashing}
                               << QList<S>{S::NotFound} << 3;
    // The cleared file is not hashed in this run: two lines from the first run and one for the
    // large file make 3.
    QTest::newRow("clear waiting") << "Waitingforhash1" << QStringList{"found", "notfound", "big"}
                                   << QList<S>{S::Found, S::NotFound, S::Hashing}
                                   << QList<S>{S::Found, S::NotFound, S::NotFound} << 3;
    // The removed row's line stays in the submission list, so all four files are still counted
    // there.
    QTest::newRow("clear not found")
        << "Notfoundinthedatabase2" << QStringList{"found", "big", "waiting"}
        << QList<S>{S::Found, S::Hashing, S::Waiting}
        << QList<S>{S::Found, S::NotFound, S::NotFound} << 4;
}

// Uses two runs. The first gives two rows their results; the second is held inside the large file
// while a menu command is triggered, so that all four states are in the queue when the command
// acts.
void TestFilesPageHashing::commandsDuringRun() {
    QFETCH(QString, command);
    QFETCH(QStringList, rowsAfterCommand);
    QFETCH(QList<RowState>, statesAfterCommand);
    QFETCH(QList<RowState>, statesAfterRun);
    QFETCH(int, submitLines);
    const QString found = WriteFile(Path("found"), Bytes(100, 10));
    const QString notFound = WriteFile(Path("notfound"), Bytes(100, 11));
    Catalogue(found, 1, "Found item");
    AddFiles({found, notFound});
    QVERIFY(RunToEnd());
    const QString big = WriteFile(Path("big"), Bytes(8 << 20, 12));
    const QString waiting = WriteFile(Path("waiting"), Bytes(100, 13));
    AddFiles({big, waiting});

    WorkerGate& gate = *gate_;
    gate.Hold(big);
    QTest::mouseClick(NamedChild<QToolButton>(page_, "ToolButton6"), Qt::LeftButton);
    QTRY_VERIFY(gate.reached.load());
    // Kept to prove later that the command left the row being hashed alone, its start time
    // included.
    const QString bigStart = Row(big).Text(QueueCol::StartTime);

    QAction* item = NamedChild<QMenu>(page_, "PopupMenu4")->findChild<QAction*>(command);
    QVERIFY(item);
    // Triggering the action stands in for a click on the menu. The queue is compared right after
    // it, while the worker is still held.
    item->trigger();
    QStringList names;
    QList<RowState> states;
    for (int p = 0; p < page_->Queue().Count(); ++p) {
        names << page_->Queue().At(p).Text(QueueCol::FileName);
        states << page_->Queue().At(p).state;
    }
    QCOMPARE(names, rowsAfterCommand);
    QCOMPARE(states, statesAfterCommand);
    QCOMPARE(Row(big).Text(QueueCol::StartTime), bigStart);
    // The view must follow removals too, so its row count is compared once the list has been
    // synchronised.
    page_->SyncList();
    QCOMPARE(NamedChild<GroupedListView>(page_, "ListView2")->Model()->RowCount(), names.size());

    // The run goes on and takes up what became waiting.
    gate.release.release();
    // Two finishes are expected because the preparing run was the first of them.
    QTRY_VERIFY(finished_ == 2 && !w_->running.load());
    states.clear();
    for (int p = 0; p < page_->Queue().Count(); ++p)
        states << page_->Queue().At(p).state;
    QCOMPARE(states, statesAfterRun);
    // A file hashed again is not listed twice.
    QCOMPARE(w_->submitList.Lines().size(), submitLines);
}

// The column type is spelled qint32 because QFETCH must name exactly the type the column was
// declared with.
void TestFilesPageHashing::systemReasonsInTheInterfaceLanguage_data() {
    QTest::addColumn<qint32>("language");
    QTest::newRow("Simplified Chinese") << MUI::SimplifiedChinese;
    QTest::newRow("Traditional Chinese") << MUI::TraditionalChinese;
}

// Real failures, said in the interface language with the system's words
// kept: in a box's details, or in brackets in a row's state.
void TestFilesPageHashing::systemReasonsInTheInterfaceLanguage() {
    QFETCH(qint32, language);
    // Both steps are needed in this order: the texts are loaded first, then the page takes them
    // over.
    QVERIFY(w_->mui.LoadLanguage(language));
    page_->ApplyLanguage();
    // Full-width brackets, which the Chinese texts put around the system's words without a space,
    // where the English text has a space and ordinary brackets.
    const QChar open(0xFF08), close(0xFF09);

    const QString missing = Path("missing.bin");
    // 300 characters exceed the 255 bytes that common file systems allow for one name, so the
    // system itself refuses it with ENAMETOOLONG.
    const QString tooLong = Path(QString(300, 'n'));
    // Both paths fail while being added, so the reason goes to a message box: our words in the
    // message, the system's in the details. The lists are emptied each time round so that exactly
    // one entry can be expected.
    for (const auto& [path, code] : {std::pair{missing, ENOENT}, {tooLong, ENAMETOOLONG}}) {
        messages_.clear();
        details_.clear();
        AddFiles({path});
        QCOMPARE(messages_, QStringList{path + ": " + OwnErrorText(code, language)});
        QCOMPARE(details_, QStringList{SystemErrorText(code)});
    }

    // A folder named past the system's limit cannot be listed.
    messages_.clear();
    details_.clear();
    QVERIFY(!page_->AddFolderToQueue(tooLong));
    QCOMPARE(messages_.size(), 1);
    // Just the end of the message is compared, since the reason is what matters here and not how
    // the folder is named before it.
    QVERIFY2(messages_[0].endsWith(": " + OwnErrorText(ENAMETOOLONG, language)),
             qPrintable(messages_[0]));
    QCOMPARE(details_[0], SystemErrorText(ENAMETOOLONG));

    // A file gone before its turn: the worker's errno reaches the row.
    const QString gone = WriteFile(Path("gone.bin"), Bytes(200, 6));
    AddFiles({gone});
    QVERIFY(QFile::remove(gone));
    QVERIFY(RunToEnd());
    QCOMPARE(Row(gone).Text(QueueCol::State),
             OwnErrorText(ENOENT, language) + open + SystemErrorText(ENOENT) + close);

    // A file written to while it is read: our words alone, the system said nothing.
    const QString growing = WriteFile(Path("growing.bin"), Bytes(5000, 7));
    AddFiles({growing});
    // After every block the worker reads, the hook appends a byte, so the file is longer than when
    // reading began. The path is captured by value so that the callbacks hold their own copy.
    w_->workerHook = [growing](HashThreadParams& p) {
        p.afterBlockRead = [growing](uint64_t) {
            QFile file(growing);
            if (file.open(QIODevice::Append))
                file.write("x");
        };
    };
    QVERIFY(RunToEnd());
    QCOMPARE(Row(growing).Text(QueueCol::State), NoticeText(Notice::FileChanged, language));
}

// During a run a row's picture and its State text always tell the same
// state, whenever the list is drawn: checked after every report.
void TestFilesPageHashing::rowPictureMatchesItsTexts() {
    // Forty small files of slightly different size and content give many state changes in a short
    // run, and so many moments at which picture and text could drift apart.
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files << WriteFile(Path(QStringLiteral("f%1").arg(i)), Bytes(2000 + i, i));
    Catalogue(files.at(3), 1, "Known");
    AddFiles(files);
    page_->SyncList();
    const MUI& mui = w_->mui;
    GroupedListModel* model = NamedChild<GroupedListView>(page_, "ListView2")->Model();
    QStringList mismatches;
    // Works out the state from the text alone and compares it with the picture. Mismatches are
    // collected rather than asserted, because a failing QCOMPARE in here would leave the lambda
    // and not the test.
    const auto check = [&] {
        for (int row = 0; row < model->RowCount(); ++row) {
            const QString state = model->Text(row, QueueCol::State);
            // Stays at -1 for a text that names none of the four states, and such a row is passed
            // over.
            int told = -1;
            if (state == mui[text::Found])
                told = int(RowState::Found);
            else if (state == mui[text::NotFound])
                told = int(RowState::NotFound);
            else if (state == mui[text::WaitingForHash])
                told = int(RowState::Waiting);
            else if (state.startsWith(mui[text::HashState]))
                told = int(RowState::Hashing);
            if (told >= 0 && told != model->Image(row))
                mismatches << QStringLiteral("row %1: \"%2\" with picture %3")
                                  .arg(row)
                                  .arg(state)
                                  .arg(model->Image(row));
        }
    };
    // Takes the place of the handler for worker reports, so it must pass progress on to the page
    // itself; the check then sees the list as that report left it.
    w_->reports.SetHandler([&](const WorkerReport& r) {
        if (r.message == WM_HASH_PROGRESS && page_) {
            page_->HandleHashReport(r.code);
            check();
        }
    });
    QVERIFY(RunToEnd());
    check();
    // At most five mismatches are printed, as one fault could repeat over many rows and reports.
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.mid(0, 5).join(QStringLiteral("; "))));
    // The catalogued file must really have ended as found, which shows that the comparison had
    // more than one kind of result to look at.
    QCOMPARE(model->Image(3), int(RowState::Found));
}

// This main creates the full application object that widgets need.
QTEST_MAIN(TestFilesPageHashing)
#include "test_files_page_hashing.moc"
