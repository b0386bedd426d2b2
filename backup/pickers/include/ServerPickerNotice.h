#pragma once

#include <QList>
#include <QString>

#include "ServerFileBrowser.h"

// What a server picker could not list, and why.
struct PickerTrouble {
    QString what;  // what was asked, as the notice names it: "驱动器", "备份记录"
    ServerRefusal refusal;
};

// The notice of a server picker whose server refused or did not answer:
// first, in the person's words, what could not be listed and that the path
// can be typed instead ("服务器不允许列出驱动器和备份记录，请直接输入服务器上的
// 路径。"), then each refusal in the server's own words ("服务器拒绝列出：…").
// A server that said nothing is called silent, not refusing ("服务器 60 秒没有
// 应答"); one that could not be reached is said so, with why; a question the
// person cancelled is said as cancelled. Each thing and each refusal is named
// once; empty when nothing went wrong.
QString ServerPickerNotice(const QList<PickerTrouble>& troubles);
