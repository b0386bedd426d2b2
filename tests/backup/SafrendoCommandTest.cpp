/*
 * Checks how ParseSafrendoCommand turns an argument list into a SafrendoCommand, and what
 * SafrendoHelpText prints. Each table test pairs arguments with the expected mode and values, then
 * parses each case under a SCOPED_TRACE holding the joined arguments, so a failure names its
 * command line. An Invalid mode must come with a non-empty problem, and any other mode with an
 * empty one. The help tests check only that each expected piece of text appears somewhere, not its
 * order or layout.
 */
#include <gtest/gtest.h>

#include "SafrendoCommand.h"

// Options may come in any order, and --keep may be written as "--keep 3" or "--keep=3". --help or
// -h wins over --backup, and keep stays 0 when it is not given. --keep without --backup, and the
// bare word "backup", are Invalid.
TEST(SafrendoCommandTest, ReadsTheCommandLine) {
    struct Case {
        QStringList arguments;
        SafrendoCommand::Mode mode;
        int keep;
    };
    const std::vector<Case> cases = {
        {{}, SafrendoCommand::Window, 0},
        {{"--backup"}, SafrendoCommand::Backup, 0},
        {{"--backup", "--keep", "3"}, SafrendoCommand::Backup, 3},
        {{"--keep", "3", "--backup"}, SafrendoCommand::Backup, 3},
        {{"--backup", "--keep=7"}, SafrendoCommand::Backup, 7},
        {{"--help"}, SafrendoCommand::Help, 0},
        {{"--backup", "--help"}, SafrendoCommand::Help, 0},
        {{"-h"}, SafrendoCommand::Help, 0},
        // Keeping none would delete the backup just made; a count must be a count.
        {{"--backup", "--keep", "0"}, SafrendoCommand::Invalid, 0},
        {{"--backup", "--keep", "-2"}, SafrendoCommand::Invalid, 0},
        {{"--backup", "--keep", "three"}, SafrendoCommand::Invalid, 0},
        {{"--backup", "--keep"}, SafrendoCommand::Invalid, 0},
        {{"--keep", "3"}, SafrendoCommand::Invalid, 0},
        {{"--restore"}, SafrendoCommand::Invalid, 0},
        {{"backup"}, SafrendoCommand::Invalid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const SafrendoCommand command = ParseSafrendoCommand(c.arguments);
        // keep is compared even for Invalid rows, where the table expects 0.
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.keep, c.keep);
        // This holds in both directions, so an Invalid case that gives no reason fails here too.
        EXPECT_EQ(command.problem.isEmpty(), c.mode != SafrendoCommand::Invalid);
    }
}

// The help is built with the program's path, and the cron line must carry that same path, here
// /srv/dormivo/Safrendo, followed by --backup --keep 7.
TEST(SafrendoCommandTest, HelpNamesEveryOptionAndTheScheduleWithTheProgramsPath) {
    const QString help = SafrendoHelpText(QStringLiteral("/srv/dormivo/Safrendo"));
    for (const char* part :
         {"--backup", "--keep N", "--help", "SQLBakPath", "ACCBakPath", "log/backup.log",
          "safrendo-backup.timer", "30 2 * * * /srv/dormivo/Safrendo --backup --keep 7",
          "--second-copy", "SecondCopyS3.ini", "SQLBakLocalFolder", "3 备份成功并已校验，但第二份备份失败"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(part))) << part;
}

// --stall-minutes takes minutes as a fraction and turns them into whole seconds: 0.5 gives 30,
// 0.05 gives 3, and 0.001 (0.06 s) is raised to 1. Without the option the bound is 30 * 60 = 1800.
// Zero, negative values, exponent form and 10081 (one above the 10080 minutes of seven days) are
// Invalid.
TEST(SafrendoCommandTest, ReadsTheBoundOnASilentServer) {
    struct Case {
        QStringList arguments;
        SafrendoCommand::Mode mode;
        int stallSeconds;
    };
    const std::vector<Case> cases = {
        {{"--backup"}, SafrendoCommand::Backup, 30 * 60},
        {{"--backup", "--stall-minutes", "5"}, SafrendoCommand::Backup, 300},
        {{"--backup", "--stall-minutes=0.5"}, SafrendoCommand::Backup, 30},
        {{"--stall-minutes", "0.05", "--backup", "--keep", "2"}, SafrendoCommand::Backup, 3},
        // A bound under a second is one second, not none.
        {{"--backup", "--stall-minutes", "0.001"}, SafrendoCommand::Backup, 1},
        {{"--backup", "--stall-minutes", "0"}, SafrendoCommand::Invalid, 30 * 60},
        {{"--backup", "--stall-minutes", "-1"}, SafrendoCommand::Invalid, 30 * 60},
        {{"--backup", "--stall-minutes", "1e3"}, SafrendoCommand::Invalid, 30 * 60},
        {{"--backup", "--stall-minutes", "10081"}, SafrendoCommand::Invalid, 30 * 60},
        {{"--backup", "--stall-minutes"}, SafrendoCommand::Invalid, 30 * 60},
        {{"--stall-minutes", "5"}, SafrendoCommand::Invalid, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const SafrendoCommand command = ParseSafrendoCommand(c.arguments);
        EXPECT_EQ(command.mode, c.mode);
        // stallSeconds is checked only for valid commands, so the values in Invalid rows are never
        // compared.
        if (c.mode != SafrendoCommand::Invalid) EXPECT_EQ(command.stallSeconds, c.stallSeconds);
    }
    EXPECT_TRUE(SafrendoHelpText("Safrendo").contains("--stall-minutes M"));
}

// --second-copy sets the SetSecondCopy mode with the target, plus an optional --endpoint and
// --region in any order. A missing value, --endpoint alone, or --second-copy combined with
// --backup or --list is Invalid.
TEST(SafrendoCommandTest, ReadsWhereTheSecondCopyGoes) {
    struct Case {
        QStringList arguments;
        SafrendoCommand::Mode mode;
        const char* url;
        const char* endpoint;
        const char* region;
    };
    const std::vector<Case> cases = {
        {{"--second-copy", "/mnt/nas/dormivo"}, SafrendoCommand::SetSecondCopy, "/mnt/nas/dormivo",
         "", ""},
        {{"--second-copy", "s3://bak/dormivo", "--endpoint", "https://s3.example:9000", "--region",
          "eu-1"},
         SafrendoCommand::SetSecondCopy, "s3://bak/dormivo", "https://s3.example:9000", "eu-1"},
        {{"--endpoint", "https://s3.example", "--second-copy", "s3://bak"},
         SafrendoCommand::SetSecondCopy, "s3://bak", "https://s3.example", ""},
        // An empty target turns the second copy off.
        {{"--second-copy", ""}, SafrendoCommand::SetSecondCopy, "", "", ""},
        {{"--second-copy"}, SafrendoCommand::Invalid, "", "", ""},
        {{"--endpoint", "https://s3.example"}, SafrendoCommand::Invalid, "", "", ""},
        {{"--second-copy", "/mnt/nas", "--backup"}, SafrendoCommand::Invalid, "", "", ""},
        {{"--list", "--second-copy", "/mnt/nas"}, SafrendoCommand::Invalid, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const SafrendoCommand command = ParseSafrendoCommand(c.arguments);
        EXPECT_EQ(command.mode, c.mode);
        EXPECT_EQ(command.problem.isEmpty(), c.mode != SafrendoCommand::Invalid);
        // Invalid rows leave the target fields unchecked, so their empty strings are never
        // compared.
        if (c.mode == SafrendoCommand::Invalid) continue;
        EXPECT_EQ(command.secondCopyUrl, QString::fromUtf8(c.url));
        EXPECT_EQ(command.secondCopyEndpoint, QString::fromUtf8(c.endpoint));
        EXPECT_EQ(command.secondCopyRegion, QString::fromUtf8(c.region));
    }
}
