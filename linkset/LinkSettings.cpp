#include "LinkSettings.h"

#include "SettingsFile.h"
#include "StoredPassword.h"

namespace {

const QString kDatabaseSection = QStringLiteral("QV_DBSET");
const QString kFlagSection = QStringLiteral("LINKFLAG");

}  // namespace

LinkSettings loadLinkSettings(const SettingsFile& file) {
    LinkSettings settings;
    settings.server = file.readText(kDatabaseSection, QStringLiteral("QV_SN"), QString());
    settings.database = file.readText(kDatabaseSection, QStringLiteral("QV_DBN"), QString());
    settings.user = file.readText(kDatabaseSection, QStringLiteral("QV_UN"), QString());
    settings.password =
        DecryptStoredPassword(file.readText(kDatabaseSection, QStringLiteral("QV_PW"), QString()));
    // Any integer but 0 counts as the second choice; a word counts as 0.
    settings.sqlServer = file.readInteger(kFlagSection, QStringLiteral("LinkSql"), 0) != 0;
    settings.historyDatabase = file.readInteger(kFlagSection, QStringLiteral("LinkDB"), 0) != 0;
    settings.historyPath = file.readText(kFlagSection, QStringLiteral("LinkStr"), QString());
    settings.networkEdition = file.readInteger(kFlagSection, QStringLiteral("SoftVer"), 0) != 0;
    return settings;
}

bool lacksHistoryPath(const LinkSettings& settings) {
    // A path of blanks is kept as typed: only the empty text is refused.
    return settings.historyDatabase && settings.historyPath.isEmpty();
}

void saveLinkSettings(SettingsFile& file, const LinkSettings& settings) {
    const QString storedPassword =
        settings.sqlServer ? EncryptPasswordForStorage(settings.password) : QString();

    file.writeInteger(kFlagSection, QStringLiteral("LinkSql"), settings.sqlServer ? 1 : 0);
    if (settings.sqlServer) {
        file.writeText(kDatabaseSection, QStringLiteral("QV_SN"), settings.server);
        file.writeText(kDatabaseSection, QStringLiteral("QV_DBN"), settings.database);
        file.writeText(kDatabaseSection, QStringLiteral("QV_UN"), settings.user);
        file.writeText(kDatabaseSection, QStringLiteral("QV_PW"), storedPassword);
    }
    file.writeInteger(kFlagSection, QStringLiteral("LinkDB"), settings.historyDatabase ? 1 : 0);
    if (settings.historyDatabase)
        file.writeText(kFlagSection, QStringLiteral("LinkStr"), settings.historyPath);
    file.writeInteger(kFlagSection, QStringLiteral("SoftVer"), settings.networkEdition ? 1 : 0);
    file.release();
}
