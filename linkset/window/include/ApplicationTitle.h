#pragma once

#include <QString>

// "数据库连接设置": the program's title and its window's caption.
QString SetvantaTitle();

// Gives the program its title, "数据库连接设置", the name the task bar and the
// desktop show for it. It is set as the application's name, not as a display
// name: Qt appends a display name to the caption of every window, so the
// message boxes would read "提示 — 数据库连接设置" where they must read "提示".
void setApplicationTitle();
