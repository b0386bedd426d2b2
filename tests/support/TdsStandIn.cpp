/*
 * Runs a Python server script on loopback and steers it through a JSON config file that the script
 * reads again before each statement. Every setter updates a field and then rewrites the whole
 * config, so a change applies from the next statement on. The script logs what it received as JSON
 * lines in statements.jsonl, which the query methods parse into statements, calls, logins and TLS
 * handshakes. localPath() maps server paths to local folders through the same drive, UNC and POSIX
 * settings that the config passes to the script.
 */
#include "TdsStandIn.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#ifndef DORMIVO_TDS_STAND_IN_SCRIPT
#error "DORMIVO_TDS_STAND_IN_SCRIPT must name tests/support/tds_stand_in.py"
#endif

namespace {
// Each file becomes an object with logical, physical and type keys, in the list's order.
QJsonArray toJson(const QList<TdsDatabaseFile>& files) {
    QJsonArray array;
    for (const TdsDatabaseFile& file : files)
        array.append(QJsonObject{
            {"logical", file.logicalName}, {"physical", file.physicalName}, {"type", file.type}});
    return array;
}
}  // namespace

TdsStandIn::TdsStandIn() : TdsStandIn(Options{}) {}

// The config is written before the script starts, so it exists on the script's first read.
TdsStandIn::TdsStandIn(Options options) : FOptions(std::move(options)) {
    writeConfig();
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStandardPaths::findExecutable("python3"),
                   {QStringLiteral(DORMIVO_TDS_STAND_IN_SCRIPT), "--config",
                    FFolder.filePath("config.json"), "--port", QString::number(FOptions.port)});
    // When python3 has not started within ten seconds, FPort stays 0.
    if (!FProcess.waitForStarted(10000)) return;
    // The stand-in binds port 0 itself and says which port it got, so two
    // tests can never race for the same one.
    QByteArray line;
    while (!line.endsWith('\n') && FProcess.waitForReadyRead(15000)) line += FProcess.readLine();
    // "LISTENING 50123\n" gives mid(10) "50123\n", so the port is 50123. Any other first line, or
    // a non-number (toUShort gives 0), leaves FPort at 0.
    if (line.startsWith("LISTENING ")) FPort = line.mid(10).trimmed().toUShort();
}

// Does nothing for a process that has already ended. Otherwise it closes the script's stdin first,
// then escalates to terminate and kill, waiting up to three seconds at each step.
TdsStandIn::~TdsStandIn() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(3000)) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(3000)) {
            FProcess.kill();
            FProcess.waitForFinished(3000);
        }
    }
}

QString TdsStandIn::dataSource() const {
    return QStringLiteral("127.0.0.1,%1").arg(FPort);
}

void TdsStandIn::setDatabasePresent(bool present) {
    FOptions.databasePresent = present;
    writeConfig();
}

// The letter is uppercased, so 'c' and 'C' share one entry. A later mapping of a letter replaces
// the earlier one.
void TdsStandIn::mapDrive(QChar letter, const QString& localFolder) {
    FDrives[letter.toUpper()] = localFolder;
    writeConfig();
}

void TdsStandIn::setUncRoot(const QString& localFolder) {
    FUncRoot = localFolder;
    writeConfig();
}

// Delays pile up, and none is ever removed. Every pattern given so far is written to the config.
void TdsStandIn::delayStatements(const QString& pattern, int milliseconds) {
    FDelays.append({pattern, milliseconds});
    writeConfig();
}

void TdsStandIn::silenceStatements(const QString& pattern) {
    FSilences.append(pattern);
    writeConfig();
}

void TdsStandIn::dropBackupAfterPercent(int percent) {
    FDropBackupAfterPercent = percent;
    writeConfig();
}

// Failures pile up like delays. The severity is written under the config key "class".
void TdsStandIn::failStatements(const QString& pattern, int number, const QString& message,
                                int severity) {
    FFailures.append({pattern, number, message, severity});
    writeConfig();
}

// Only one backup failure is kept, and a new call replaces it. The percent travels as text in the
// pattern field and is turned back into a number in writeConfig(). The severity is always 16.
void TdsStandIn::failBackupAfterPercent(int percent, int number, const QString& message) {
    FBackupFailure = Failure{QString::number(percent), number, message, 16};
    writeConfig();
}

void TdsStandIn::setProgressStepMs(int milliseconds) {
    FOptions.progressStepMs = milliseconds;
    writeConfig();
}

void TdsStandIn::setCountProgressResults(bool counted) {
    FOptions.countProgressResults = counted;
    writeConfig();
}

void TdsStandIn::setProductVersion(const QString& version) {
    FOptions.productVersion = version;
    writeConfig();
}

void TdsStandIn::damageWrittenBackups(const QString& how) {
    FBackupDamage = how;
    writeConfig();
}

void TdsStandIn::setPosixRoot(const QString& localFolder) {
    FPosixRoot = localFolder;
    writeConfig();
}

void TdsStandIn::silenceBackupAfterPercent(int percent) {
    FSilenceBackupAfterPercent = percent;
    writeConfig();
}

// Replaces the whole list rather than adding to it.
void TdsStandIn::refuseProcedures(const QStringList& names) {
    FRefused = names;
    writeConfig();
}

void TdsStandIn::setDefaultBackupPath(const QString& serverPath) {
    FDefaultBackupPath = serverPath;
    writeConfig();
}

// User, database, drives, delays, failures, silences, refuse, productVersion and the encryption
// settings are always written. The optional keys appear only when set or non-empty. Drive keys are
// the single letters, for example C mapped to /tmp/c gives {"C": "/tmp/c"}.
void TdsStandIn::writeConfig() const {
    QJsonObject drives;
    for (auto it = FDrives.begin(); it != FDrives.end(); ++it)
        drives[QString(it.key())] = it.value();
    QJsonArray delays;
    for (const Delay& delay : FDelays)
        delays.append(QJsonObject{{"pattern", delay.pattern}, {"ms", delay.milliseconds}});
    QJsonArray failures;
    for (const Failure& failure : FFailures)
        failures.append(QJsonObject{{"pattern", failure.pattern},
                                    {"number", failure.number},
                                    {"message", failure.message},
                                    {"class", failure.severity}});
    QJsonObject config{{"user", FOptions.user},
                       {"password", FOptions.password},
                       {"database", FOptions.database},
                       {"databasePresent", FOptions.databasePresent},
                       {"drives", drives},
                       {"uncRoot", FUncRoot},
                       {"progressStepMs", FOptions.progressStepMs},
                       {"countProgressResults", FOptions.countProgressResults},
                       {"collation", FOptions.collation},
                       {"silences", QJsonArray::fromStringList(FSilences)},
                       {"delays", delays},
                       {"failures", failures},
                       {"statementLog", FFolder.filePath("statements.jsonl")}};
    if (FBackupFailure)
        config["backupFailure"] = QJsonObject{{"percent", FBackupFailure->pattern.toInt()},
                                              {"number", FBackupFailure->number},
                                              {"message", FBackupFailure->message}};
    // Written only when a percent has been set. The same holds for the silence percent below.
    if (FDropBackupAfterPercent) config["dropBackupAfterPercent"] = *FDropBackupAfterPercent;
    if (!FOptions.databaseFiles.isEmpty()) config["databaseFiles"] = toJson(FOptions.databaseFiles);
    config["productVersion"] = FOptions.productVersion;
    if (!FBackupDamage.isEmpty()) config["damageWrittenBackups"] = FBackupDamage;
    if (!FPosixRoot.isEmpty()) config["posixRoot"] = FPosixRoot;
    if (FSilenceBackupAfterPercent)
        config["silenceBackupAfterPercent"] = *FSilenceBackupAfterPercent;
    config["refuse"] = QJsonArray::fromStringList(FRefused);
    if (!FDefaultBackupPath.isEmpty()) config["defaultBackupPath"] = FDefaultBackupPath;
    config["encryption"] = FOptions.encryption;
    config["certificate"] = FOptions.certificate;
    config["key"] = FOptions.key;
    // Replaced whole: the stand-in reads it again before every statement.
    QSaveFile file(FFolder.filePath("config.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(config).toJson());
    file.commit();
}

// A log not yet written gives an empty list. Splitting on '\n' leaves an empty last piece, which
// parses to an empty object that every reader below skips.
QList<QByteArray> TdsStandIn::logLines() const {
    QFile file(FFolder.filePath("statements.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().split('\n');
}

// Every logged entry that has a statement key, in log order, whatever its kind.
QStringList TdsStandIn::statements() const {
    QStringList result;
    for (const QByteArray& line : logLines()) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.contains("statement")) result.append(entry["statement"].toString());
    }
    return result;
}

// Only entries whose kind is "call", a subset of statements().
QStringList TdsStandIn::statementsSentAsCalls() const {
    QStringList result;
    for (const QByteArray& line : logLines()) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry["kind"].toString() == QStringLiteral("call"))
            result.append(entry["statement"].toString());
    }
    return result;
}

// A case-insensitive substring match on each statement.
QStringList TdsStandIn::statementsContaining(const QString& text) const {
    return statements().filter(text, Qt::CaseInsensitive);
}

// Each login as "login@database", for example login u on database d gives "u@d".
QStringList TdsStandIn::logins() const {
    QStringList result;
    for (const QByteArray& line : logLines()) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.contains("login"))
            result.append(entry["login"].toString() + '@' + entry["database"].toString());
    }
    return result;
}

// Each login's TLS flag and the password it carried, in the order they arrived.
QList<TdsStandIn::ReceivedLogin> TdsStandIn::receivedLogins() const {
    QList<ReceivedLogin> result;
    for (const QByteArray& line : logLines()) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.contains("login"))
            result.append({entry["insideTls"].toBool(), entry["password"].toString()});
    }
    return result;
}

QStringList TdsStandIn::tlsHandshakes() const {
    QStringList result;
    for (const QByteArray& line : logLines()) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.contains("tls")) result.append(entry["tls"].toString());
    }
    return result;
}

// The drive form is tried first. "C:\Backups\x.bak" with C mapped to /tmp/c gives
// "/tmp/c/Backups/x.bak", and "C:" alone gives /tmp/c. An unmapped letter gives an empty string.
QString TdsStandIn::localPath(const QString& serverPath) const {
    static const QRegularExpression drivePath(QStringLiteral("^([A-Za-z]):[\\\\/]?(.*)$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = drivePath.match(serverPath);
    if (match.hasMatch()) {
        const QChar letter = match.captured(1).at(0).toUpper();
        if (!FDrives.contains(letter)) return {};
        QString rest = match.captured(2);
        rest.replace('\\', '/');
        return rest.isEmpty() ? FDrives[letter] : FDrives[letter] + '/' + rest;
    }
    // A UNC path keeps its backslashes and is appended whole to FUncRoot. It is empty when no root
    // is set.
    if (serverPath.startsWith(QStringLiteral("\\\\")))
        return FUncRoot.isEmpty() ? QString() : FUncRoot + '/' + serverPath;
    // A path starting with '/' is prefixed with FPosixRoot only when one is set. Any other path
    // comes back unchanged.
    if (!FPosixRoot.isEmpty() && serverPath.startsWith('/')) return FPosixRoot + serverPath;
    return serverPath;
}

// Truncates the file, then writes a header line followed by a JSON object holding the database
// name and its files.
void TdsStandIn::writeBackupFile(const QString& localPath, const QString& database,
                                 const QList<TdsDatabaseFile>& files) {
    QFile file(localPath);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("TDS-STAND-IN BACKUP 1\n");
    file.write(
        QJsonDocument(QJsonObject{{"database", database}, {"files", toJson(files)}}).toJson());
}
