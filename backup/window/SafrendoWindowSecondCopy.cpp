// The second copy the window makes after each proven backup (SecondCopyRun.h),
// shown in the gauge of the page the backup ran on and in the status pane
// after the backup's own closing text.
#include <QProgressBar>
#include <QPushButton>

#include "SafrendoWindow.h"
#include "SecondCopyRun.h"
#include "SecondCopyWorker.h"
#include "SettingsFile.h"
#include "StatusPane.h"
#include "WindowThread.h"

// Queued to the window, which the copy never outlives (the window cancels and
// waits for it as it goes); a report still queued then is dropped with it.
class SafrendoWindow::SecondCopyOnWindow : public SecondCopyView {
  public:
    SecondCopyOnWindow(SafrendoWindow* window, QProgressBar* gauge, QString backupText)
        : FWindow(window), FGauge(gauge), FBackupText(std::move(backupText)) {}

    void progressed(int percent) override {
        post([percent, gauge = FGauge, text = FBackupText](SafrendoWindow* window) {
            gauge->setValue(percent);
            window->statusPane->setText(text + u'\n' + SecondCopyProgressText(percent));
        });
    }
    void ended(const SecondCopyEntry& copy) override {
        post([text = FBackupText + u'\n' + SecondCopyEndText(copy)](SafrendoWindow* window) {
            window->statusPane->setText(text);
            window->FSecondCopy.clear();
            emit window->secondCopyEnded();
        });
    }

  private:
    template <class Change>
    void post(Change change) {
        Post(FWindow, std::move(change));
    }

    SafrendoWindow* const FWindow;
    QProgressBar* const FGauge;
    const QString FBackupText;
};

void SafrendoWindow::StartSecondCopy(const Result<CatalogueEntry>& backup, QProgressBar* gauge) {
    // Read once for this copy: a save meanwhile applies to the next one.
    SecondCopySettings settings = ReadSecondCopySettings(
        SettingsSnapshot(SettingsFile(SettingsFile::pathInFolder(FProgramFolder))));
    if (!settings.wanted()) return;
    // One at a time: a backup proven while the last copy still goes waits
    // for the next run, which copies it then or the night after.
    if (FSecondCopy) return;
    gauge->setValue(0);
    auto* copy =
        new SecondCopyWorker(FProgramFolder, std::move(settings), backup,
                             std::make_shared<SecondCopyOnWindow>(this, gauge, statusPane->text()));
    FSecondCopy = copy;
    copy->start();
}

void SafrendoWindow::StopSecondCopy() {
    if (!FSecondCopy) return;
    FSecondCopy->cancel();
    FSecondCopy->wait();
}
