#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

// What the sqlite3 shell prints for sql on file: the catalogue as an
// administrator sees it with the tool any Debian machine has.
inline QString Sqlite3(const QString& file, const QString& sql) {
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {file, sql});
    EXPECT_TRUE(shell.waitForFinished(30000));
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}
