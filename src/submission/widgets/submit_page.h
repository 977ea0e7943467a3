#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class StatusIconButton;

// The third page ("Submit file information"): Memo2 shows exactly the lines
// of the submission list, Button3 starts the submission worker, Panel19 and
// the status icon ToolButton1 follow its progress, Timer3 blinks the icon.
class SubmitPage : public QWidget {
    Q_OBJECT
public:
    explicit SubmitPage(QWidget* parent = nullptr);

    // Shows the list's current lines.
    void RefreshMemo();
    // "Submit progress - Remaining 12 items" while the worker runs, else empty.
    void UpdateStatusText();
    void ApplyLanguage();

    // The window's handling of one WM_SUBMIT_PROGRESS report.
    void HandleSubmitReport(int code);

    // Starts the submission unless it runs already (the click of Button3).
    void Button3Click();

    QPlainTextEdit* Memo2 = nullptr;
    QPushButton* Button3 = nullptr;
    StatusIconButton* ToolButton1 = nullptr;
    QLabel* Panel19 = nullptr;
    QTimer* Timer3 = nullptr;
};
