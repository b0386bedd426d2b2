#pragma once

#include <QProcess>
#include <QString>

// The desk program writing its data file while a backup copies it: the
// access_writer helper, writing a record every intervalMs milliseconds until
// this goes. Its name in a closing text is "access_writer（进程 PID）".
class FileWriter {
  public:
    FileWriter(const QString& path, int intervalMs) {
        FProcess.start(QStringLiteral(ACCESS_WRITER), {path, QString::number(intervalMs)});
        // The writer says when it holds the file.
        FProcess.waitForReadyRead(30000);
    }
    ~FileWriter() {
        FProcess.closeWriteChannel();
        FProcess.waitForFinished(30000);
    }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    qint64 pid() const { return FProcess.processId(); }
    bool writing() const { return FProcess.state() == QProcess::Running; }
    // The note a backup's closing text ends with when this wrote the file
    // while it was copied.
    QString note() const {
        return QStringLiteral(
                   "（备份时数据库文件正被 access_writer（进程 %1）写入，备份可能不一致）")
            .arg(pid());
    }

  private:
    QProcess FProcess;
};
