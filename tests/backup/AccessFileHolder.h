#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Another program holding a file open, as the management program holds its
// data file all day: a shell with the file on descriptor 3, until its input
// closes. asNobody runs it as nobody rather than as this test's user.
class FileHolder {
  public:
    enum Access { ReadWrite, ReadOnly };

    FileHolder(const QString& path, Access access, bool asNobody = false) {
        const QString redirect = access == ReadWrite ? QStringLiteral("3<>") : QStringLiteral("3<");
        QStringList command{"bash", "-c", "exec " + redirect + "\"$1\"; echo open; read line", "_",
                            path};
        if (asNobody)
            command = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"} +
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
