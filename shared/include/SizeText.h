#pragma once

#include <QString>
#include <QtGlobal>

// A size in bytes as a person reads it in a list: "512 B", "12.0 KB",
// "64.0 MB", "2.5 GB" (units of 1024, one decimal); "未知" for a negative
// size, which stands for one not known.
QString SizeText(qint64 bytes);
