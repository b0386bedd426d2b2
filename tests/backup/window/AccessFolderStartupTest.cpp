#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>

#include "Gb18030.h"
#include "QtPrinters.h"
#include "SafrendoWindow.h"
#include "ScriptedSafrendoDialogs.h"
#include "TempFolder.h"

// In Access mode the window saves the Access backup folder on every close;
// the next start must show it again rather than make the user type it anew.
TEST(AccessFolderStartupTest, AccessModeLoadsTheFolderItSavedOnClose) {
    TempFolder program;
    const QByteArray before =
        toGb18030(QString::fromUtf8("[LINKFLAG]\r\n"
                                    "LinkSql=0\r\n"
                                    "[DBBak]\r\n"
                                    "SQLBakPath=D:\\SqlBak\r\n"
                                    "ACCBakPath=/srv/备份 acc\r\n"));
    program.write("MySet.ini", before);
    {
        SafrendoWindow frm(program.folder(), std::make_unique<ScriptedSafrendoDialogs>());
        EXPECT_EQ(frm.pages->currentWidget(), frm.accessPage);
        EXPECT_EQ(frm.accessBackupFolderEdit->text(), QString::fromUtf8("/srv/备份 acc"));
        // The SQL Server folder still waits for LinkSql "1".
        EXPECT_EQ(frm.sqlBackupFolderEdit->text(), "");
        EXPECT_TRUE(frm.close());
    }
    EXPECT_EQ(program.read("MySet.ini"),
              toGb18030(QString::fromUtf8("[LINKFLAG]\r\n"
                                          "LinkSql=0\r\n"
                                          "[DBBak]\r\n"
                                          "SQLBakPath=\r\n"
                                          "ACCBakPath=/srv/备份 acc\r\n")));

    // Started again, the folder is there once more.
    SafrendoWindow again(program.folder(), std::make_unique<ScriptedSafrendoDialogs>());
    EXPECT_EQ(again.accessBackupFolderEdit->text(), QString::fromUtf8("/srv/备份 acc"));
}
