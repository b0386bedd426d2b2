/*
 * Shared fixture for the link-settings window tests. It opens TLinkServerFrm over a TempFolder and
 * replaces message boxes and the file chooser with callbacks: messages are recorded in shown,
 * offered filters in offeredFilters, and the chooser answers with chosenFile. Helpers find named
 * controls, read and write MySet.ini in that folder, and build the expected messages.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "LinkServer.h"
#include "QtPrinters.h"
#include "TempFolder.h"

// Lets gtest print a ShownMessage readably when a comparison of messages fails.
inline void PrintTo(const ShownMessage& message, std::ostream* out) {
    *out << "{icon " << int(message.icon) << ", \"" << message.caption.toStdString() << "\", \""
         << message.text.toStdString() << "\"}";
}

// The real window over a temporary program folder. The message boxes it would
// show are collected instead of waiting for a person; the file dialog answers
// with whatever the test put in chosenFile.
class LinkServerTest : public ::testing::Test {
  protected:
    std::unique_ptr<TLinkServerFrm> openWindow() {
        auto window = std::make_unique<TLinkServerFrm>(folder.folder());
        window->setMessagePresenter(
            [this](const ShownMessage& message) { shown.push_back(message); });
        // The answer is whatever chosenFile holds at the moment of the call, so a test sets it
        // before it triggers a browse.
        window->setFileChooser([this](const QString& nameFilter) {
            offeredFilters.push_back(nameFilter);
            return chosenFile;
        });
        return window;
    }

    template <typename Control>
    static Control* control(const QWidget& window, const char* name) {
        // Throws instead of returning null, so a renamed control fails the test at once rather
        // than crashing on a null pointer.
        auto* found = window.findChild<Control*>(QString::fromLatin1(name));
        if (!found) throw std::runtime_error(std::string("no control ") + name);
        return found;
    }

    QString iniPath() const { return folder.file("MySet.ini"); }
    QByteArray iniBytes() const { return folder.read("MySet.ini"); }
    void writeIni(const QByteArray& bytes) const { folder.write("MySet.ini", bytes); }

    static ShownMessage information(const char* caption, const char* text) {
        return {QMessageBox::Information, QString::fromUtf8(caption), QString::fromUtf8(text)};
    }
    static ShownMessage savedMessage() { return information("成功提示", "数据库设置成功！"); }
    static ShownMessage emptyPathMessage() {
        return information("提示", "选择连接历史数据库，历史数据库的路径不能为空！");
    }

    TempFolder folder;
    std::vector<ShownMessage> shown;
    std::vector<QString> offeredFilters;
    QString chosenFile;
};
