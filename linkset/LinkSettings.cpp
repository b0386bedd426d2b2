/*
 * Converts between the settings file's keys and LinkSettings. Loading reads the stored login and
 * the LINKFLAG and UPDATE keys. The two checks decide whether a save must be refused. Saving
 * writes the keys in a fixed order and enciphers the password before the first write.
 * saveUpdateHost is shared with the command-line path, and the last two functions build texts the
 * window shows.
 */
#include "LinkSettings.h"

#include "SettingsFile.h"
#include "SettingsFileLock.h"
#include "SettingsKeys.h"
#include "StoredLogin.h"
#include "StoredPassword.h"
#include "UpdateServerSetting.h"

// One ReadStoredLogin call gives the login, the database and the outcome of deciphering the
// password. Each other field reads one key with a default of 0 or empty text, so a missing key
// gives false or empty.
LoadedLinkSettings loadLinkSettings(const SettingsFile& file) {
    LoadedLinkSettings loaded;
    LinkSettings& settings = loaded.settings;
    const StoredLogin stored = ReadStoredLogin(file);
    settings.login = stored.login;
    settings.database = stored.database;
    loaded.storedPassword = stored.storedPassword;
    // Any integer but 0 counts as the second choice; a word counts as 0.
    settings.sqlServer = file.readInteger(kLinkSql, 0) != 0;
    settings.historyDatabase = file.readInteger(kLinkDb, 0) != 0;
    settings.historyPath = file.readText(kLinkStr, QString());
    settings.networkEdition = file.readInteger(kSoftVer, 0) != 0;
    settings.updateHost = TidyUpdateHost(file.readText(kUpdateHost, QString()));
    return loaded;
}

bool lacksHistoryPath(const LinkSettings& settings) {
    // A path of blanks is kept as typed: only the empty text is refused.
    return settings.historyDatabase && settings.historyPath.isEmpty();
}

// A host that tidies to empty text is never refused; otherwise any refusal reason is turned into
// the sentence a user reads.
std::optional<QString> updateHostRefusalText(const LinkSettings& settings) {
    const QString host = TidyUpdateHost(settings.updateHost);
    if (host.isEmpty()) return std::nullopt;
    const std::optional<QString> refusal = UpdateHostRefusal(host);
    if (!refusal) return std::nullopt;
    return UpdateHostRefusalText(host, *refusal);
}

void saveUpdateHost(SettingsFile& file, const QString& value) {
    const QString host = TidyUpdateHost(value);
    // For example, an empty field and no UpdateHost key in the file writes nothing, while an empty
    // field over an existing key writes the empty value.
    if (!host.isEmpty() || !file.readText(kUpdateHost, QString()).isEmpty())
        file.writeText(kUpdateHost, host);
}

LinkSaveOutcome saveLinkSettings(SettingsFile& file, const LinkSettings& settings) {
    // Enciphered ahead of every write, so a failure here leaves the file as it was; an Access save
    // enciphers nothing.
    const QString storedPassword =
        settings.sqlServer ? EncryptPasswordForStorage(settings.login.DBPassword) : QString();
    file.writeInteger(kLinkSql, settings.sqlServer ? 1 : 0);
    if (settings.sqlServer)
        WriteStoredLogin(file, settings.login, settings.database, storedPassword);
    file.writeInteger(kLinkDb, settings.historyDatabase ? 1 : 0);
    if (settings.historyDatabase) file.writeText(kLinkStr, settings.historyPath);
    file.writeInteger(kSoftVer, settings.networkEdition ? 1 : 0);
    saveUpdateHost(file, settings.updateHost);
    LinkSaveOutcome outcome;
    outcome.narrowedToOwner = file.narrowedToOwner();
    return outcome;
}

QString narrowedToOwnerText() {
    return QString::fromUtf16(
        u"MySet.ini 原来其他用户也能读取，其中保存着数据库密码，现已改为只有文件所有者可以读写。");
}

// The lock-wait error's message for this path and wait, followed by a line saying the typed values
// remain and to save again later.
QString settingsBusyText(const QString& settingsPath) {
    return SettingsBusyError(settingsPath, kSettingsLockWait).message() +
           QString::fromUtf16(u"\n您填写的内容仍在窗口中，请稍后再按“保存设置”。");
}
