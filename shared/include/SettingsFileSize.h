#pragma once

#include <QString>
#include <QtGlobal>

// A MySet.ini larger than this is no settings file of ours (the tools write a
// few hundred bytes); reading one would hold it whole in memory and freeze the
// window. It is neither read nor replaced: the tools run on their defaults and
// say so, and the user's file stays as it is.
inline constexpr qint64 kMaxSettingsFileBytes = 1 << 20;

// Whether the file at path exists and is larger than kMaxSettingsFileBytes.
bool isSettingsFileTooLarge(const QString& path);

// What a tool shows when its settings file is too large, in the tools' words.
QString settingsFileTooLargeText();
