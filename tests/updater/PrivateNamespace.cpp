#include "PrivateNamespace.h"

#include <unistd.h>

#include <QProcess>

namespace {

QStringList unshareCommand(const PrivateNamespace& space) {
    QStringList command{"unshare", "--mount"};
    if (space.ownNetwork) command.append("--net");
    if (::geteuid() != 0) command += QStringList{"--user", "--map-root-user"};
    return command;
}

QString setUp(const PrivateNamespace& space) {
    return space.ownNetwork ? QStringLiteral("ip link set lo up || exit 97\n") : QString();
}

}  // namespace

std::optional<QStringList> PrivateNamespaceCommand(const PrivateNamespace& space,
                                                   const QString& script,
                                                   const QStringList& arguments, QString* refusal) {
    // Asked once with nothing to do, so a refusal is told from a failing script.
    QProcess probe;
    QStringList trial = unshareCommand(space) + QStringList{"sh", "-c", setUp(space) + "exit 0"};
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(trial.takeFirst(), trial);
    const bool allowed = probe.waitForFinished(10000) &&
                         probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    if (!allowed) {
        *refusal = QString::fromLocal8Bit(probe.readAll()).trimmed();
        if (refusal->isEmpty()) *refusal = probe.errorString();
        return std::nullopt;
    }
    return unshareCommand(space) + QStringList{"sh", "-c", setUp(space) + script, "sh"} + arguments;
}
