/*
 * Hands each report of a SQL Server worker to the window's thread and blocks until it is made,
 * dropping changes once the pane or gauge has gone.
 */
#include "SqlWorkWindowView.h"

#include <QLabel>
#include <QProgressBar>

#include "WindowThread.h"

SqlWorkWindowView::SqlWorkWindowView(QLabel* statusPane, QProgressBar* gauge,
                                     Question askRestoreAnyway)
    : FStatusPane(statusPane), FGauge(gauge), FAskRestoreAnyway(std::move(askRestoreAnyway)) {}

void SqlWorkWindowView::showStatus(const QString& text) {
    // Capturing text by reference holds because the call returns only after the change ran.
    RunOnWindowThreadAndWait([this, &text] {
        if (FStatusPane) FStatusPane->setText(text);
    });
}

void SqlWorkWindowView::showProgress(int value) {
    RunOnWindowThreadAndWait([this, value] {
        if (FGauge) FGauge->setValue(value);
    });
}

bool SqlWorkWindowView::askRestoreAnyway(const QString& question) {
    bool answer = false;
    // With no question given the answer stays false.
    if (FAskRestoreAnyway) RunOnWindowThreadAndWait([&] { answer = FAskRestoreAnyway(question); });
    return answer;
}

void SqlWorkWindowView::backupEnded(const Outcome& outcome, const QString&) {
    // Only a proven backup with a follow-up set goes on; FRecorded stays empty if no row was
    // recorded.
    if (!outcome.ok() || !FWhenProven) return;
    RunOnWindowThreadAndWait([this] {
        // A gone pane means the window closed, so the follow-up is skipped.
        if (FStatusPane) FWhenProven(FRecorded);
    });
}
