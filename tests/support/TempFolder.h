#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh folder that disappears with the test; paths it gives end without "/",
// folder() ends with "/" like a program folder.
class TempFolder {
  public:
    TempFolder();
    QString path() const { return FDir.path(); }
    QString folder() const { return FDir.path() + '/'; }
    QString file(const QString& relative) const { return FDir.filePath(relative); }

    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

  private:
    QTemporaryDir FDir;
};

// Reads a whole file; empty when missing.
QByteArray readFileBytes(const QString& path);
void writeFileBytes(const QString& path, const QByteArray& bytes);
