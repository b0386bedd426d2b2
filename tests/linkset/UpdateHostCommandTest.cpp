// "Setvanta --update-host URL", as scripts/install.sh runs it: the program
// itself, copied into a program folder of its own, with no display at all.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "Gb18030.h"
#include "TempFolder.h"

namespace {

// Each case runs a fresh copy of the built program in its own folder with the given arguments. It
// then checks the exit code, the start of the output and MySet.ini byte for byte.
TEST(UpdateHostCommandTest, WritesOnlyTheUpdateServerAndRefusesWhatTheUpdaterCouldNotAsk) {
    // The user's file is GB18030 with CRLF lines, a comment line and other sections, so a rewrite
    // must keep that encoding, the order and every unrelated byte.
    const QByteArray usersFile =
        toGb18030(QString::fromUtf8("; "
                                    "宿舍管理\r\n[LINKFLAG]\r\nLinkSql=1\r\n[UPDATE]\r\nDate=2024-"
                                    "06-19\r\n[Other]\r\nx=1\r\n"));
    // Exit code 0 means the value was accepted; 2 means it was refused or missing, and then
    // MySet.ini must stay exactly as it was, or stay absent. In the second case the surrounding
    // spaces are trimmed, and the key goes at the end of [UPDATE], before [Other].
    const struct {
        const char* name;
        QByteArray before;  // null: no MySet.ini
        QStringList arguments;
        int exitCode;
        QByteArray after;  // null: still no MySet.ini
        const char* said;  // on standard output for 0, else on standard error
    } cases[] = {
        {"a new file holds the one key",
         {},
         {"--update-host", "update.example.lan:8080"},
         0,
         "[UPDATE]\r\nUpdateHost=update.example.lan:8080\r\n",
         "升级服务器：update.example.lan:8080（已写入 "},
        {"the user's file keeps every other byte",
         usersFile,
         {"--update-host", " https://update.example.lan "},
         0,
         toGb18030(QString::fromUtf8("; 宿舍管理\r\n[LINKFLAG]\r\nLinkSql=1\r\n[UPDATE]\r\n"
                                     "Date=2024-06-19\r\nUpdateHost=https://update.example.lan\r\n"
                                     "[Other]\r\nx=1\r\n")),
         "升级服务器：https://update.example.lan（已写入 "},
        {"empty returns to the built-in server",
         "[UPDATE]\r\nUpdateHost=old.example.lan\r\n",
         {"--update-host", ""},
         0,
         "[UPDATE]\r\nUpdateHost=\r\n",
         "升级服务器：使用内置的地址（"},
        {"a refused value writes nothing",
         usersFile,
         {"--update-host", "update.example.lan/updates"},
         2,
         usersFile,
         "升级服务器地址“update.example.lan/updates”无法使用：只能写主机名和端口，不能带路径，"
         "未写入设置。"},
        {"no value says how", {}, {"--update-host"}, 2, {}, "用法：Setvanta --update-host 地址"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QString program = folder.file("Setvanta");
        // Copying the program into the test folder makes that folder its program folder, so it
        // uses this MySet.ini.
        ASSERT_TRUE(QFile::copy(SETVANTA_PROGRAM, program));
        if (!c.before.isNull()) folder.write("MySet.ini", c.before);

        QProcess setvanta;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing every display variable shows the command needs no graphical platform.
        for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(display);
        setvanta.setProcessEnvironment(environment);
        setvanta.start(program, c.arguments);
        ASSERT_TRUE(setvanta.waitForFinished(30000));
        EXPECT_EQ(setvanta.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(setvanta.exitCode(), c.exitCode);
        // Only the start is compared, because the success text goes on to name the settings path,
        // which differs for each folder.
        const QString said = QString::fromUtf8(c.exitCode == 0 ? setvanta.readAllStandardOutput()
                                                               : setvanta.readAllStandardError());
        EXPECT_TRUE(said.startsWith(QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_EQ(folder.exists("MySet.ini"), !c.after.isNull());
        EXPECT_EQ(folder.read("MySet.ini"), c.after);
    }
}

}  // namespace
