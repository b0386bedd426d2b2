#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Another program holding a file open, as the management program holds its
// data file all day: a shell with the file on descriptor 3, until its input
// closes; or, for MappedOnly, a program that mapped the file into its memory
// for reading and writing and closed every descriptor of it. asUser runs it
// as that user rather than as this test's user (which takes root).
class FileHolder {
  public:
    enum Access { ReadWrite, ReadOnly, MappedOnly };

    static constexpr int kThisUser = -1;
    static constexpr int kNobody = 65534;

    FileHolder(const QString& path, Access access, int asUser = kThisUser) {
        const QString redirect = access == ReadWrite ? QStringLiteral("3<>") : QStringLiteral("3<");
        QStringList command{"bash", "-c", "exec " + redirect + "\"$1\"; echo open; read line", "_",
                            path};
        if (access == MappedOnly)
            command = QStringList{"python3", "-c",
                                  "import mmap, sys\n"
                                  "with open(sys.argv[1], 'r+b') as f:\n"
                                  "    m = mmap.mmap(f.fileno(), 0)\n"
                                  "print('open', flush=True)\n"
                                  "sys.stdin.readline()\n",
                                  path};
        if (asUser != kThisUser)
            command = QStringList{QStringLiteral("setpriv"),
                                  QStringLiteral("--reuid=%1").arg(asUser),
                                  QStringLiteral("--regid=%1").arg(asUser),
                                  QStringLiteral("--clear-groups")} +
                      command;
        FProcess.start(command.takeFirst(), command);
        // The holder says when the file is open.
        FProcess.waitForReadyRead(30000);
    }
    ~FileHolder() { close(); }

    qint64 pid() const { return FProcess.processId(); }
    bool holding() const { return FProcess.state() == QProcess::Running; }
    void close() {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.closeWriteChannel();
        FProcess.waitForFinished(30000);
    }

  private:
    QProcess FProcess;
};
