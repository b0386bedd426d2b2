// The SQL Server side of the main window: its own connection at start-up and
// the two start buttons of the SQL Server page.
#include <QLabel>
#include <QLineEdit>

#include "Main.h"

void TMainFrm::ConnectAndShowDataFilePath() {
    RzStatusPane1->setText(QString::fromUtf16(u"数据库连接失败，请检查网络是否连通或与系统管理员联系！"));
}

void TMainFrm::CloseWindowConnection() {}

void TMainFrm::RzBitBtn3Click() {
    if (RzEdit5->text().isEmpty()) {
        RzStatusPane1->setText(QString::fromUtf16(u"数据库备份路径不能为空！"));
        return;
    }
}

void TMainFrm::RzBitBtn4Click() {
    if (RzEdit8->text().isEmpty()) {
        RzStatusPane1->setText(QString::fromUtf16(u"数据库恢复路径不能为空！"));
        return;
    }
}
