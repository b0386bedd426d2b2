#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "SetvantaWindow.h"
#include "QtPrinters.h"
#include "ScriptedDialogs.h"
#include "TempFolder.h"

inline void PrintTo(const ShownMessage& message, std::ostream* out) {
    *out << "{icon " << int(message.icon) << ", \"" << message.caption.toStdString() << "\", \""
         << message.text.toStdString() << "\"}";
}

// The real window over a temporary program folder. The message boxes it would
// show are collected in dialogs->messages instead of waiting for a person; the
// file dialog answers from dialogs->answers.
class LinkServerTest : public ::testing::Test {
  protected:
    std::unique_ptr<SetvantaWindow> openWindow() {
        return std::make_unique<SetvantaWindow>(folder.folder(), dialogs);
    }

    template <typename Control>
    static Control* control(const QWidget& window, const char* name) {
        auto* found = window.findChild<Control*>(QString::fromLatin1(name));
        if (!found) throw std::runtime_error(std::string("no control ") + name);
        return found;
    }

    QString iniPath() const { return folder.file("MySet.ini"); }
    QByteArray iniBytes() const { return folder.read("MySet.ini"); }
    // Private, as a tool creates it; a test of other modes sets its own.
    void writeIni(const QByteArray& bytes) const {
        folder.write("MySet.ini", bytes);
        QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner);
    }

    static ShownMessage information(const char* caption, const char* text) {
        return {QMessageBox::Information, QString::fromUtf8(caption), QString::fromUtf8(text)};
    }
    static ShownMessage savedMessage() { return information("成功提示", "数据库设置成功！"); }
    static ShownMessage emptyPathMessage() {
        return information("提示", "选择连接历史数据库，历史数据库的路径不能为空！");
    }

    TempFolder folder;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::vector<ShownMessage>& shown = dialogs->messages;
};
