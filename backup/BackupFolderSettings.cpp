/*
 * Saves backup folder paths to the settings file in the program folder, and turns each way a save
 * can fail into a Failure carrying text for the user. WriteFolders holds the file's write lock
 * once, writes every given key under it, then releases it. A busy lock yields the busy error's own
 * message. A failed write yields SettingsNotSavedText, whose second sentence depends on whether
 * the settings file is over the size limit.
 */
#include "BackupFolderSettings.h"

#include <initializer_list>
#include <utility>

#include "SettingsFile.h"
#include "SettingsFileLock.h"
#include "SettingsFileSize.h"

QString SettingsNotSavedText(const QString& settingsPath) {
    // The size test picks which reason follows the common first sentence.
    const QString reason =
        isSettingsFileTooLarge(settingsPath)
            ? QString::fromUtf16(u"该文件大于 1 MB，不是本工具的设置文件，未改动它。")
            : QString::fromUtf16(u"请检查该文件和它所在的文件夹是否允许写入。");
    return QString::fromUtf16(u"无法写入设置文件 %1，本次的备份路径没有保存。").arg(settingsPath) +
           reason;
}

namespace {

// Writes each key with its folder; the first write that fails ends it.
Outcome WriteFolders(const QString& programFolder,
                     std::initializer_list<std::pair<const SettingsKey*, QString>> folders) {
    const QString path = SettingsFile::pathInFolder(programFolder);
    try {
        SettingsFile settings(path);
        // One wait for another program's save, and none of its writes
        // between the two keys.
        if (!settings.holdWriteLock(kSettingsLockWait))
            throw SettingsBusyError(path, kSettingsLockWait);
        for (const auto& [key, folder] : folders) settings.writeText(*key, folder);
        settings.releaseWriteLock();
        return {};
    } catch (const SettingsBusyError& busy) {
        return Failure(busy.message());
    } catch (const SettingsWriteError&) {
        return Failure(SettingsNotSavedText(path));
    }
}

}  // namespace

Outcome SaveBackupFolders(const QString& programFolder, const QString& sqlFolder,
                          const QString& accessFolder) {
    return WriteFolders(programFolder, {{&kSqlBakPath, sqlFolder}, {&kAccBakPath, accessFolder}});
}

Outcome SaveFolderInUse(const QString& programFolder, const SettingsKey& key,
                        const QString& folder) {
    // An empty folder writes nothing and returns an empty Outcome, so a key is never overwritten
    // with blank text.
    if (folder.isEmpty()) return {};
    return WriteFolders(programFolder, {{&key, folder}});
}
