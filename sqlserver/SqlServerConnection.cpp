#include "SqlServerConnection.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <cmath>
#include <optional>

#include "DriverTrustSection.h"
#include "InstanceBrowser.h"
#include "OdbcStatement.h"
#include "ServerReach.h"
#include "ServerTlsProbe.h"
#include "StatementFailure.h"

QString OdbcConnectionValue(const QString& value) {
    if (!value.contains(';') && !value.contains('{') && !value.contains('}')) return value;
    if (value.contains(QStringLiteral("};")))
        throw DatabaseRoutineError(
            QString::fromUtf16(u"登录信息中含有“};”，ODBC 驱动无法接受这两个字符连在一起。"));
    return '{' + value + '}';
}

QString FreeTdsConnectionString(const SqlServerLogin& login, const QString& catalog,
                                const QString& trustSection) {
    // TDS 7.1 is what SQL Server 2000 speaks, and every later server still
    // accepts it; Debian's FreeTDS would otherwise guess. Texts travel as
    // UTF-8 between the driver and us, so Chinese paths survive.
    const QString server = trustSection.isEmpty()
                               ? QStringLiteral("SERVER=") + OdbcConnectionValue(login.DBServer)
                               : QStringLiteral("SERVERNAME=") + OdbcConnectionValue(trustSection);
    const QString encryption =
        trustSection.isEmpty() ? LoginEncryptionText(login.encryption) : QStringLiteral("require");
    return QStringLiteral(
               "DRIVER={FreeTDS};%1;UID=%2;PWD=%3;DATABASE=%4;TDS_Version=7.1;"
               "ClientCharset=UTF-8;Encryption=%5")
        .arg(server, OdbcConnectionValue(login.DBUser), OdbcConnectionValue(login.DBPassword),
             OdbcConnectionValue(catalog), encryption);
}

bool ChecksCertificate(const SqlServerLogin& login) {
    return login.encryption == LoginEncryption::Require ||
           (login.encryption == LoginEncryption::Request && !login.trustFile.isEmpty());
}

QString ServerMessage(const QSqlError& error) {
    QString text = WithoutDriverTags(error.databaseText());
    if (text.isEmpty()) text = error.driverText().simplified();
    return text;
}

namespace {

// The driver tags its own failures and the server's messages alike, but
// numbers its own (no route, a time-out, a closed connection) from 20000 up,
// or not at all; a login refusal comes with the server's number (18456, 4060
// and their kin). Qt keeps the number of the last record, which is the one
// that says why.
int ServerNumber(const QSqlError& error) {
    bool number = false;
    const int native = error.nativeErrorCode().toInt(&number);
    return number && native > 0 && native < 20000 ? native : 0;
}

// "Cannot open database requested by the login": the login itself was fine.
constexpr int kCannotOpenDatabase = 4060;

// The last record's words: the driver puts its "Unable to connect to data
// source" before the server's reason.
QString LastRecordText(const QSqlError& error) {
    const QStringList records = error.databaseText().split(
        QRegularExpression(QStringLiteral("(\\[[^\\]]*\\])+")), Qt::SkipEmptyParts);
    return records.isEmpty() ? ServerMessage(error) : records.last().simplified();
}

// The driver manager's words when the driver named in the connection string
// is not registered or its library is not there.
bool DriverIsMissing(const QSqlError& error) {
    const QString text = error.databaseText() + u' ' + error.driverText();
    return text.contains(QStringLiteral("Data source name not found"), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("Can't open lib"), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("IM002"));
}

// Why the server's TLS, as looked at, fails a login that checks the
// certificate; nothing when it passes or could not be looked at.
std::optional<ConnectionVerdict> TlsRefusal(ConnectionCheckResult& check, const SqlServerLogin& login) {
    const ServerTls& tls = check.tls;
    if (!tls.answered) return std::nullopt;
    if (tls.serverEncryption == PreloginEncryption::NotSupported)
        return ConnectionVerdict::EncryptionUnsupported;
    if (!tls.handshakeDone) {
        check.reason = tls.reason;
        return ConnectionVerdict::EncryptionFailed;
    }
    switch (tls.trust) {
        case CertificateTrust::Trusted:
            return std::nullopt;
        case CertificateTrust::Expired:
            return ConnectionVerdict::CertificateExpired;
        case CertificateTrust::WrongName:
            return ConnectionVerdict::CertificateWrongName;
        case CertificateTrust::Untrusted:
            break;
    }
    if (!login.trustFile.isEmpty()) {
        QFile trusted(login.trustFile);
        if (trusted.open(QIODevice::ReadOnly)) {
            check.trustedFingerprint = PemFingerprint(trusted.readAll());
            // A certificate of the server's own was trusted, and another
            // answers: the one case where a stranger may be at the address.
            if (!check.trustedFingerprint.isEmpty() &&
                check.trustedFingerprint != tls.fingerprint && tls.selfSigned)
                return ConnectionVerdict::CertificateChanged;
        }
    }
    return ConnectionVerdict::CertificateUntrusted;
}

// The login value (as the window names it) that the driver cannot take.
QString UnpassableValueName(const SqlServerLogin& login, const QString& catalog) {
    const QString unpassable = QStringLiteral("};");
    if (login.DBPassword.contains(unpassable)) return QString::fromUtf16(u"密码");
    if (login.DBUser.contains(unpassable)) return QString::fromUtf16(u"用户名");
    if (login.DBServer.contains(unpassable)) return QString::fromUtf16(u"服务器名称");
    if (catalog.contains(unpassable)) return QString::fromUtf16(u"数据库名称");
    return {};
}

}  // namespace

ConnectionCheckResult OpenSqlServer(QSqlDatabase& connection, const SqlServerLogin& login,
                              const QString& catalog, int boundSeconds, bool reportTls) {
    QElapsedTimer clock;
    clock.start();
    const QDeadlineTimer deadline(qint64(boundSeconds) * 1000);
    ConnectionCheckResult check;
    check.server = login.DBServer;
    check.database = catalog;
    check.encryption = login.encryption;
    check.trustFile = login.trustFile;
    const auto failed = [&](ConnectionVerdict verdict) {
        check.verdict = verdict;
        // The seconds really waited, so a text that names a time says the
        // wait that happened.
        check.boundSeconds = std::max(1, int(std::lround(double(clock.elapsed()) / 1000)));
        return check;
    };
    if (connection.isOpen()) connection.close();
    if (!connection.isValid()) {
        check.reason = connection.lastError().driverText();
        return failed(ConnectionVerdict::DriverMissing);
    }
    DataSourceAddress address = ParseDataSource(login.DBServer);
    if (address.host.isEmpty()) return failed(ConnectionVerdict::ServerNotFound);
    if (address.portNotNumber) return failed(ConnectionVerdict::PortNotNumber);
    check.valueName = UnpassableValueName(login, catalog);
    if (!check.valueName.isEmpty()) return failed(ConnectionVerdict::UnpassableValue);

    const NameLookup name = LookUpName(address.host, deadline);
    if (name.result == NameLookup::NotFound) return failed(ConnectionVerdict::ServerNotFound);
    if (name.result == NameLookup::Silent) return failed(ConnectionVerdict::NameLookupSilent);

    SqlServerLogin reaching = login;
    if (!address.instance.isEmpty() && address.port == 0) {
        const InstanceLookup instance =
            AskServerBrowser(name.addresses, address.instance, deadline);
        switch (instance.result) {
            case InstanceLookup::Port:
                // The driver is told the port, so it does not ask the browser
                // again outside the bound.
                address.port = instance.port;
                reaching.DBServer = address.host + u',' + QString::number(instance.port);
                break;
            case InstanceLookup::Silent:
                return failed(ConnectionVerdict::BrowserSilent);
            case InstanceLookup::NotListed:
                check.instances = instance.instances;
                return failed(ConnectionVerdict::InstanceNotListed);
            case InstanceLookup::WithoutTcp:
                return failed(ConnectionVerdict::InstanceWithoutTcp);
        }
    }

    QString trustSection;
    if (ChecksCertificate(login)) {
        if (!HostFitsDriverSection(address.host)) {
            check.reason = QString::fromUtf16(u"服务器名称中含有驱动程序配置无法接受的字符");
            return failed(ConnectionVerdict::EncryptionFailed);
        }
        const Result<QString> section =
            DriverTrustSection(address.host, address.port, login.trustFile);
        if (!section.ok()) {
            check.reason = section.reason();
            return failed(ConnectionVerdict::EncryptionFailed);
        }
        trustSection = section.value();
    }

    // The login gets what is left of the bound, in whole seconds.
    const int loginSeconds = std::max<int>(1, int((deadline.remainingTime() + 999) / 1000));
    connection.setDatabaseName(FreeTdsConnectionString(reaching, catalog, trustSection));
    connection.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(loginSeconds));
    if (connection.open()) {
        check.verdict = ConnectionVerdict::Connected;
        if (reportTls && login.encryption != LoginEncryption::Off)
            check.tls = ProbeServerTls(
                name.addresses, address.port, address.host,
                trustSection.isEmpty() ? PreloginEncryption::Off : PreloginEncryption::On,
                login.trustFile, QDeadlineTimer(qint64(boundSeconds) * 1000));
        return check;
    }
    const QSqlError error = connection.lastError();
    if (const int number = ServerNumber(error)) {
        check.reason = LastRecordText(error);
        return failed(number == kCannotOpenDatabase ? ConnectionVerdict::DatabaseMissing
                                                    : ConnectionVerdict::LoginRefused);
    }
    check.reason = ServerMessage(error);
    if (DriverIsMissing(error)) return failed(ConnectionVerdict::DriverMissing);
    if (!trustSection.isEmpty() && deadline.remainingTime() >= 500) {
        // The driver says no more than that it failed; a look of our own,
        // with no login, tells whether its check of the server did.
        check.tls = ProbeServerTls(name.addresses, address.port, address.host,
                                   PreloginEncryption::On, login.trustFile, deadline);
        if (const std::optional<ConnectionVerdict> refusal = TlsRefusal(check, login))
            return failed(*refusal);
    }
    // The driver waited out the bound: nothing more to learn, and no time
    // left to learn it in.
    if (deadline.remainingTime() < 500) return failed(ConnectionVerdict::NoAnswer);
    switch (ProbeServer(name.addresses, address.port, deadline)) {
        case ServerReach::Refused:
            return failed(ConnectionVerdict::NothingListening);
        case ServerReach::NoAnswer:
            return failed(ConnectionVerdict::NoAnswer);
        case ServerReach::Listening:
            break;
    }
    return failed(ConnectionVerdict::Failed);
}

void OpenSqlServerConnection(QSqlDatabase& connection, const SqlServerLogin& login,
                             const QString& catalog, int boundSeconds) {
    const ConnectionCheckResult check = OpenSqlServer(connection, login, catalog, boundSeconds);
    switch (check.verdict) {
        case ConnectionVerdict::Connected:
            return;
        case ConnectionVerdict::NoAnswer:
        case ConnectionVerdict::NameLookupSilent:
        case ConnectionVerdict::BrowserSilent:
            throw ConnectionFailed(ConnectionCauseText(check) + u'。');
        default:
            throw DatabaseRoutineError(ConnectionCauseText(check) + u'。');
    }
}
