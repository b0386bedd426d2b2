/*
 * Reads and writes files under a test's temporary folder by relative name, using two free helpers
 * that work on any path; writing creates missing parent folders first.
 */
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempFolder::TempFolder() {
    EXPECT_TRUE(FDir.isValid());
}

void TempFolder::write(const QString& relative, const QByteArray& bytes) const {
    writeFileBytes(file(relative), bytes);
}

QByteArray TempFolder::read(const QString& relative) const {
    return readFileBytes(file(relative));
}

bool TempFolder::exists(const QString& relative) const {
    return QFileInfo::exists(file(relative));
}

QByteArray readFileBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so it looks the same as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // If the open fails, ASSERT_TRUE returns from this function, so nothing is written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}
