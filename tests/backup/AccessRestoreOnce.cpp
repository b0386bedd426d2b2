// Runs one Access restore of argv[1] over argv[2], keeping the replaced data
// file as argv[3], as the window runs it, and prints the closing text the
// window's status pane would show.
#include <QTextStream>
#include <cstdio>

#include "AccessCopy.h"

namespace {
class ClosingTextView : public AccessCopyView {
  public:
    void stepReached(int) override {}
    void copyWritten(const QString&) override {}
    void copyFinished(bool succeeded, const QString& detail) override {
        FSucceeded = succeeded;
        FText = AccessCopyClosingText(AccessCopyKind::Restore, succeeded, detail);
    }

    bool FSucceeded = false;
    QString FText;
};
}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s source dataFile safetyCopy\n", argv[0]);
        return 2;
    }
    ClosingTextView view;
    RunAccessCopy(AccessCopyKind::Restore, QString::fromLocal8Bit(argv[1]),
                  QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), view);
    QTextStream(stdout) << view.FText << Qt::endl;
    return view.FSucceeded ? 0 : 1;
}
