#pragma once

#include "hashing/widgets/files_page.h"

class QSplitter;

// The page's widgets. Only the page's own source files include this; tests
// find the widgets by their object names.
struct FilesPage::Private {
    explicit Private(const FilesPageContext& context) : ctx(context) {}
    FilesPageContext ctx;
    FileQueue queue;
    quint64 pickedRow = 0; // handed to the worker and not yet reported back
    // This run's files and bytes done, and how long it has run.
    int runFilesDone = 0;
    qint64 runBytesDone = 0;
    QElapsedTimer runClock;
    std::vector<quint32> comboMatchIds;
    bool deleteKeyLatch = false;
    ItemHashLookup catalogueLookup;
    // When adds last handed pending events to the window.
    QElapsedTimer eventsHandled;

    QToolBar* ToolBar2 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QToolButton* ToolButton6 = nullptr;
    QToolButton* ToolButton7 = nullptr;
    GroupedListView* ListView2 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* Panel8 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Panel14 = nullptr;
    StatusIconButton* ToolButton13 = nullptr;
    QLabel* Panel15 = nullptr;
    QMenu* PopupMenu4 = nullptr;
    QAction* GroupingbyState1 = nullptr;
    QMenu* Reset1 = nullptr;
    QAction* All1 = nullptr;
    QAction* Foundinthedatabase1 = nullptr;
    QAction* Notfoundinthedatabase1 = nullptr;
    QMenu* Clear1 = nullptr;
    QAction* All2 = nullptr;
    QAction* Foundinthedatabase2 = nullptr;
    QAction* Notfoundinthedatabase2 = nullptr;
    QAction* Waitingforhash1 = nullptr;
    QAction* CopySha1Hash1 = nullptr;
    QAction* CopyIsoCrc1 = nullptr;
    QAction* CopyEd2kHash1 = nullptr;
    QAction* CopyEd2kLink1 = nullptr;
    QAction* OpenContainingFolder1 = nullptr;
    QAction* ExportAsCsv1 = nullptr;
    QAction* ExportSha1CheckFile1 = nullptr;
    QTimer* Timer2 = nullptr;
    // Brings the status line up to date a moment after the reports that
    // changed it (kStatusLineDelayMs).
    QTimer* statusLineTimer = nullptr;
    static constexpr int kStatusLineDelayMs = 50;
};
