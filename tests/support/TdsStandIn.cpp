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
#error "DORMIVO_TDS_STAND_IN_SCRIPT must name tests/tds/tds_stand_in.py"
#endif

namespace {
QJsonArray toJson(const QList<TdsDatabaseFile>& files) {
    QJsonArray array;
    for (const TdsDatabaseFile& file : files)
        array.append(QJsonObject{
            {"logical", file.logicalName}, {"physical", file.physicalName}, {"type", file.type}});
    return array;
}
}  // namespace

TdsStandIn::TdsStandIn() : TdsStandIn(Options{}) {}

TdsStandIn::TdsStandIn(Options options) : options_(std::move(options)) {
    writeConfig();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(
        QStandardPaths::findExecutable("python3"),
        {QStringLiteral(DORMIVO_TDS_STAND_IN_SCRIPT), "--config", folder_.filePath("config.json")});
    if (!process_.waitForStarted(10000)) return;
    // The stand-in binds port 0 itself and says which port it got, so two
    // tests can never race for the same one.
    QByteArray line;
    while (!line.endsWith('\n') && process_.waitForReadyRead(15000)) line += process_.readLine();
    if (line.startsWith("LISTENING ")) port_ = line.mid(10).trimmed().toUShort();
}

TdsStandIn::~TdsStandIn() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
}

QString TdsStandIn::dataSource() const {
    return QStringLiteral("127.0.0.1,%1").arg(port_);
}

void TdsStandIn::setDatabasePresent(bool present) {
    options_.databasePresent = present;
    writeConfig();
}

void TdsStandIn::mapDrive(QChar letter, const QString& localFolder) {
    drives_[letter.toUpper()] = localFolder;
    writeConfig();
}

void TdsStandIn::setUncRoot(const QString& localFolder) {
    uncRoot_ = localFolder;
    writeConfig();
}

void TdsStandIn::delayStatements(const QString& pattern, int milliseconds) {
    delays_.append({pattern, milliseconds});
    writeConfig();
}

void TdsStandIn::silenceStatements(const QString& pattern) {
    silences_.append(pattern);
    writeConfig();
}

void TdsStandIn::dropBackupAfterPercent(int percent) {
    dropBackupAfterPercent_ = percent;
    writeConfig();
}

void TdsStandIn::failStatements(const QString& pattern, int number, const QString& message,
                                int severity) {
    failures_.append({pattern, number, message, severity});
    writeConfig();
}

void TdsStandIn::failBackupAfterPercent(int percent, int number, const QString& message) {
    backupFailure_ = Failure{QString::number(percent), number, message, 16};
    writeConfig();
}

void TdsStandIn::setProgressStepMs(int milliseconds) {
    options_.progressStepMs = milliseconds;
    writeConfig();
}

void TdsStandIn::setCountProgressResults(bool counted) {
    options_.countProgressResults = counted;
    writeConfig();
}

void TdsStandIn::writeConfig() const {
    QJsonObject drives;
    for (auto it = drives_.begin(); it != drives_.end(); ++it)
        drives[QString(it.key())] = it.value();
    QJsonArray delays;
    for (const Delay& delay : delays_)
        delays.append(QJsonObject{{"pattern", delay.pattern}, {"ms", delay.milliseconds}});
    QJsonArray failures;
    for (const Failure& failure : failures_)
        failures.append(QJsonObject{{"pattern", failure.pattern},
                                    {"number", failure.number},
                                    {"message", failure.message},
                                    {"class", failure.severity}});
    QJsonObject config{{"user", options_.user},
                       {"password", options_.password},
                       {"database", options_.database},
                       {"databasePresent", options_.databasePresent},
                       {"drives", drives},
                       {"uncRoot", uncRoot_},
                       {"progressStepMs", options_.progressStepMs},
                       {"countProgressResults", options_.countProgressResults},
                       {"collation", options_.collation},
                       {"silences", QJsonArray::fromStringList(silences_)},
                       {"delays", delays},
                       {"failures", failures},
                       {"statementLog", folder_.filePath("statements.jsonl")}};
    if (backupFailure_)
        config["backupFailure"] = QJsonObject{{"percent", backupFailure_->pattern.toInt()},
                                              {"number", backupFailure_->number},
                                              {"message", backupFailure_->message}};
    if (dropBackupAfterPercent_) config["dropBackupAfterPercent"] = *dropBackupAfterPercent_;
    if (!options_.databaseFiles.isEmpty()) config["databaseFiles"] = toJson(options_.databaseFiles);
    // Replaced whole: the stand-in reads it again before every statement.
    QSaveFile file(folder_.filePath("config.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(config).toJson());
    file.commit();
}

QList<QByteArray> TdsStandIn::logLines() const {
    QFile file(folder_.filePath("statements.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().split('\n');
}

QStringList TdsStandIn::statements() const {
    QStringList result;
    for (const QByteArray& line : logLines()) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.contains("statement")) result.append(entry["statement"].toString());
    }
    return result;
}

QStringList TdsStandIn::statementsSentAsCalls() const {
    QStringList result;
    for (const QByteArray& line : logLines()) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry["kind"].toString() == QStringLiteral("call"))
            result.append(entry["statement"].toString());
    }
    return result;
}

QStringList TdsStandIn::statementsContaining(const QString& text) const {
    return statements().filter(text, Qt::CaseInsensitive);
}

QStringList TdsStandIn::logins() const {
    QStringList result;
    for (const QByteArray& line : logLines()) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.contains("login"))
            result.append(entry["login"].toString() + '@' + entry["database"].toString());
    }
    return result;
}

QString TdsStandIn::localPath(const QString& serverPath) const {
    static const QRegularExpression drivePath(QStringLiteral("^([A-Za-z]):[\\\\/]?(.*)$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = drivePath.match(serverPath);
    if (match.hasMatch()) {
        const QChar letter = match.captured(1).at(0).toUpper();
        if (!drives_.contains(letter)) return {};
        QString rest = match.captured(2);
        rest.replace('\\', '/');
        return rest.isEmpty() ? drives_[letter] : drives_[letter] + '/' + rest;
    }
    if (serverPath.startsWith(QStringLiteral("\\\\")))
        return uncRoot_.isEmpty() ? QString() : uncRoot_ + '/' + serverPath;
    return serverPath;
}

void TdsStandIn::writeBackupFile(const QString& localPath, const QString& database,
                                 const QList<TdsDatabaseFile>& files) {
    QFile file(localPath);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("TDS-STAND-IN BACKUP 1\n");
    file.write(
        QJsonDocument(QJsonObject{{"database", database}, {"files", toJson(files)}}).toJson());
}
