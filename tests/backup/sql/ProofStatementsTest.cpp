/*
 * Checks the exact text of the backup and verify statements and the name of the safety backup
 * taken before a restore. The checksum flag appends ", CHECKSUM" to both statements. Paths inside
 * N'...' literals have their single quotes doubled. The safety file is named from the database and
 * a clock stamp, in the chosen file's folder.
 */
#include <gtest/gtest.h>

#include "ProofStatements.h"
#include "QtPrinters.h"

TEST(ProofStatementsTest, BackupAndVerifyAskForChecksumsOnlyWhereTheServerKnowsThem) {
    const QString file = QStringLiteral("D:\\bak\\QV_Lodvik(2406191530).bak");
    EXPECT_EQ(ProvenBackupStatement("QV_Lodvik", file, false),
              "Backup Database \"QV_Lodvik\" To Disk =N'" + file + "' WITH STATS = 10");
    EXPECT_EQ(ProvenBackupStatement("QV_Lodvik", file, true),
              "Backup Database \"QV_Lodvik\" To Disk =N'" + file + "' WITH STATS = 10, CHECKSUM");
    EXPECT_EQ(VerifyStatement(file, 1, false),
              "RESTORE VERIFYONLY FROM DISK = N'" + file + "' WITH FILE = 1");
    EXPECT_EQ(VerifyStatement(file, 2, true),
              "RESTORE VERIFYONLY FROM DISK = N'" + file + "' WITH FILE = 2, CHECKSUM");
    // A quote in the path cannot end the literal early.
    EXPECT_EQ(VerifyStatement("D:\\it's.bak", 1, false),
              "RESTORE VERIFYONLY FROM DISK = N'D:\\it''s.bak' WITH FILE = 1");
}

TEST(ProofStatementsTest, SafetyBackupLiesInTheChosenFilesFolder) {
    // The seconds are dropped: 15:30:59 on 2024-06-19 gives the stamp 2406191530, two digits each
    // for year, month, day, hour and minute.
    const QDateTime now(QDate(2024, 6, 19), QTime(15, 30, 59));
    struct Case {
        const char* chosen;
        const char* safety;
    };
    const std::vector<Case> cases = {
        {"D:\\bak\\QV_Lodvik(2406011200).bak", "D:\\bak\\QV_Lodvik(还原前2406191530).bak"},
        {"\\\\srv\\share\\old.bak", "\\\\srv\\share\\QV_Lodvik(还原前2406191530).bak"},
        {"/var/opt/mssql/bak/x.bak", "/var/opt/mssql/bak/QV_Lodvik(还原前2406191530).bak"},
        {"x.bak", "QV_Lodvik(还原前2406191530).bak"},
    };
    // Backslash, UNC and slash paths each keep everything up to their last separator; a bare name
    // gets a bare safety name.
    for (const Case& c : cases)
        EXPECT_EQ(SafetyBackupFile(QString::fromUtf8(c.chosen), "QV_Lodvik", now),
                  QString::fromUtf8(c.safety));
}
