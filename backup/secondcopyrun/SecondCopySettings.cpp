/*
 * Reads the second-copy settings from MySet.ini, saves a new target under the settings file's
 * write lock, and turns the settings into a plan. The plan is the parsed target plus SSH access
 * from the user's defaults, overridden by explicit settings, and S3 keys from their own file.
 * BackupFileOnThisMachine maps a SQL Server backup path on the server to the path where this
 * machine reads it, through the configured folder mapping.
 */
#include "SecondCopySettings.h"

#include <QDir>
#include <QFileInfo>

#include "BackupFolderSettings.h"
#include "SettingsFile.h"
#include "SettingsFileLock.h"

// Keys that are absent read as empty strings, which the later steps treat as not set.
SecondCopySettings ReadSecondCopySettings(const SettingsReader& settings) {
    SecondCopySettings read;
    read.url = settings.readText(kSecondCopy, QString());
    read.endpoint = settings.readText(kSecondCopyEndpoint, QString());
    read.region = settings.readText(kSecondCopyRegion, QString());
    read.sshKey = settings.readText(kSecondCopyKey, QString());
    read.knownHosts = settings.readText(kSecondCopyKnownHosts, QString());
    read.sqlServerFolder = settings.readText(kSqlBakServerFolder, QString());
    read.sqlLocalFolder = settings.readText(kSqlBakLocalFolder, QString());
    return read;
}

Outcome SaveSecondCopyTarget(const QString& programFolder, const QString& url,
                             const QString& endpoint, const QString& region) {
    // An empty url clears the target without parsing. Any other url must parse, so a malformed
    // target is never written.
    if (!url.isEmpty()) {
        const Result<SecondCopyTarget> target = ParseSecondCopyTarget(url, endpoint, region);
        if (!target.ok()) return target.outcome();
    }
    const QString path = SettingsFile::pathInFolder(programFolder);
    try {
        SettingsFile settings(path);
        if (!settings.holdWriteLock(kSettingsLockWait))
            throw SettingsBusyError(path, kSettingsLockWait);
        // All three keys are written even when empty, so an endpoint or region left from an
        // earlier S3 target is cleared.
        settings.writeText(kSecondCopy, url);
        settings.writeText(kSecondCopyEndpoint, endpoint);
        settings.writeText(kSecondCopyRegion, region);
        settings.releaseWriteLock();
        return {};
    } catch (const SettingsBusyError& busy) {
        return Failure(busy.message());
    } catch (const SettingsWriteError&) {
        return Failure(QStringLiteral("无法写入设置文件 %1，第二份备份的位置没有保存。").arg(path));
    }
}

Result<SecondCopyPlan> PlanSecondCopy(const SecondCopySettings& settings,
                                      const QString& programFolder) {
    const Result<SecondCopyTarget> target =
        ParseSecondCopyTarget(settings.url, settings.endpoint, settings.region);
    // The parse reason gets the settings key appended so the user knows where to fix it.
    if (!target.ok())
        return Failure(target.reason() + QStringLiteral("（MySet.ini 的 DBBak/SecondCopy）"));
    SecondCopyPlan plan{target.value(), DefaultSshAccess()};
    if (!settings.sshKey.isEmpty()) {
        plan.access.sshPrivateKey = settings.sshKey;
        // An explicit private key drops the default public key, which belongs to another key.
        // Empty then means this key's path + ".pub".
        plan.access.sshPublicKey.clear();
    }
    if (!settings.knownHosts.isEmpty()) plan.access.knownHosts = settings.knownHosts;
    // The credentials file is read only for S3, and its failure, such as loose permissions, fails
    // the whole plan.
    if (plan.target.kind == SecondCopyTarget::Kind::S3) {
        const Result<S3Credentials> keys = ReadS3Credentials(S3CredentialsFilePath(programFolder));
        if (!keys.ok()) return keys.outcome();
        plan.access.s3AccessKeyId = keys.value().accessKeyId;
        plan.access.s3SecretAccessKey = keys.value().secretAccessKey;
    }
    return plan;
}

namespace {

// A server's path with "/" separators: a Windows server's "\\" are
// separators there, whatever this machine's own are.
QString WithSlashes(const QString& path) {
    return QString(path).replace(u'\\', u'/');
}

// A folder with "/" separators and no trailing one.
QString CleanFolder(const QString& path) {
    QString cleaned = WithSlashes(path);
    while (cleaned.size() > 1 && cleaned.endsWith(u'/')) cleaned.chop(1);
    return cleaned;
}

}  // namespace

Result<QString> BackupFileOnThisMachine(const CatalogueEntry& backup,
                                        const SecondCopySettings& settings) {
    // Access backups are written by this machine, so their path is used unchanged.
    if (backup.mode == BackupMode::Access) return backup.path;
    if (!settings.sqlServerFolder.isEmpty() && !settings.sqlLocalFolder.isEmpty()) {
        // Letters of either case: a Windows server does not tell them apart,
        // and a mapping typed in another case still means the same folder.
        const QString folder = CleanFolder(settings.sqlServerFolder);
        const QString file = WithSlashes(backup.path);
        // With folder "D:/Backup" (9 characters) and file "d:/backup/db.bak", char 9 is '/' and
        // the prefix matches ignoring case, giving local/"db.bak". "D:/Backup2/x" fails because
        // char 9 is '2'.
        if (file.size() > folder.size() + 1 && file[folder.size()] == u'/' &&
            file.left(folder.size()).compare(folder, Qt::CaseInsensitive) == 0)
            return QDir(settings.sqlLocalFolder).filePath(file.mid(folder.size() + 1));
    }
    // A server on this machine wrote the file where this machine reads it.
    if (QFileInfo(backup.path).isFile()) return backup.path;
    return Failure(
        QStringLiteral("SQL Server 的备份文件 %1 在服务器上，本机读不到它：请把服务器的备份文件夹"
                       "挂载到本机，并在 MySet.ini 的 DBBak 中设置 SQLBakServerFolder（服务器上的"
                       "文件夹，如 D:\\Backup）和 SQLBakLocalFolder（本机挂载的位置，如 "
                       "/mnt/server-backup）")
            .arg(backup.path));
}
