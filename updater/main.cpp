#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8("Qarvel管理软件在线升级系统 - Dormivo管理系统"));
    window.show();
    return app.exec();
}
