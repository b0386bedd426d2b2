#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>

#include "BackupView.h"
#include "RestoreView.h"

// The SQL Server workers' view as a window shows it, recorded in order: the
// status pane's texts and the gauge's values, each only when it changes what
// is shown (a pane or gauge set to what it already shows looks the same), and
// every question with the answer given. Called on the workers' threads, read
// on the test's.
class RecordingView : public BackupView, public RestoreView {
  public:
    // The answer to every question from now on; no until told.
    void answerWith(bool answer) {
        const std::lock_guard lock(FLock);
        FAnswer = answer;
    }

    void showStatus(const QString& text) override {
        const std::lock_guard lock(FLock);
        if (FTexts.isEmpty() || FTexts.last() != text) FTexts.append(text);
    }
    void showProgress(int value) override {
        const std::lock_guard lock(FLock);
        // The gauge starts at 0.
        if (value != (FGaugeValues.isEmpty() ? 0 : FGaugeValues.last())) FGaugeValues.append(value);
    }
    void backupEnded(const Outcome& outcome, const QString&) override {
        const std::lock_guard lock(FLock);
        FEndings.append(outcome.ok());
        FEndingReasons.append(outcome.reason());
    }
    bool askRestoreAnyway(const QString& question) override {
        const std::lock_guard lock(FLock);
        FQuestions.append(question);
        return FAnswer;
    }

    // Forgets what was shown and asked, for the next run.
    void clear() {
        const std::lock_guard lock(FLock);
        FTexts.clear();
        FGaugeValues.clear();
        FEndings.clear();
        FEndingReasons.clear();
        FQuestions.clear();
    }

    QStringList statusTexts() const {
        const std::lock_guard lock(FLock);
        return FTexts;
    }
    QList<int> gaugeValues() const {
        const std::lock_guard lock(FLock);
        return FGaugeValues;
    }
    // What the gauge shows now.
    int gauge() const {
        const std::lock_guard lock(FLock);
        return FGaugeValues.isEmpty() ? 0 : FGaugeValues.last();
    }
    // One entry per backup that ended: whether it was proven.
    QList<bool> endings() const {
        const std::lock_guard lock(FLock);
        return FEndings;
    }
    // Why each backup that ended was not proven; empty for a proven one.
    QStringList endingReasons() const {
        const std::lock_guard lock(FLock);
        return FEndingReasons;
    }
    QStringList questions() const {
        const std::lock_guard lock(FLock);
        return FQuestions;
    }

  private:
    mutable std::mutex FLock;
    bool FAnswer = false;
    QStringList FTexts;
    QList<int> FGaugeValues;
    QList<bool> FEndings;
    QStringList FEndingReasons;
    QStringList FQuestions;
};
