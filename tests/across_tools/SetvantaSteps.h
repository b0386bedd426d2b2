#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <vector>

#include "SetvantaWindow.h"
#include "ScriptedDialogs.h"
#include "TdsStandIn.h"

template <typename Control>
Control* control(const QWidget& window, const char* name) {
    auto* found = window.findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The user saves the SQL Server login in the settings window as anybody would:
// choose SQL Server, type the fields, choose the login's encryption by its
// label when one is given, press "保存设置".
inline void saveLoginInSetvanta(const QString& programFolder, const TdsStandIn& server,
                                const QString& password, const QString& encryption = {}) {
    auto dialogs = std::make_shared<ScriptedDialogs>();
    SetvantaWindow settings(programFolder, dialogs);
    const std::vector<ShownMessage>& shown = dialogs->messages;
    QTest::mouseClick(control<QRadioButton>(settings, "RzRadioButton2"), Qt::LeftButton);
    control<QLineEdit>(settings, "Edit1")->setText(server.dataSource());
    control<QLineEdit>(settings, "Edit2")->setText(QStringLiteral("QV_Lodvik"));
    control<QLineEdit>(settings, "Edit3")->setText(server.user());
    control<QLineEdit>(settings, "Edit4")->setText(password);
    if (!encryption.isEmpty()) {
        auto* choice = control<QComboBox>(settings, "EncryptionCombo");
        choice->setCurrentIndex(choice->findText(encryption));
        ASSERT_EQ(choice->currentText(), encryption);
    }
    QTest::mouseClick(control<QPushButton>(settings, "RzBitBtn1"), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromUtf8("数据库设置成功！"));
}
