#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8("QarvelDormivo管理数据库工具"));
    QWidget window;
    window.setWindowTitle(QString::fromUtf8("Qarvel软件数据库备份与恢复工具 - Dormivo管理系统"));
    window.show();
    return app.exec();
}
