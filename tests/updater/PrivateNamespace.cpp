#include "PrivateNamespace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>

namespace {

QStringList unshareCommand(const PrivateNamespace& space) {
    QStringList command{"unshare", "--mount"};
    if (space.ownNetwork) command.append("--net");
    if (::geteuid() != 0) command += QStringList{"--user", "--map-root-user"};
    return command;
}

// The exit code of a set-up that found a tool of its own missing.
constexpr int kToolMissing = 96;

QString setUp(const PrivateNamespace& space) {
    return space.ownNetwork ? QStringLiteral(
                                  "command -v ip >/dev/null || exit %1\n"
                                  "ip link set lo up || exit 97\n")
                                  .arg(kToolMissing)
                            : QString();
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
    const bool ended = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit;
    // A missing tool is this machine's set-up, not a refusal: the test fails.
    if (probe.error() == QProcess::FailedToStart || (ended && probe.exitCode() == kToolMissing)) {
        ADD_FAILURE() << "unshare or ip is missing; scripts/install-deps.sh tests installs them";
        *refusal = QStringLiteral("not tried, since unshare or ip is missing");
        return std::nullopt;
    }
    if (!ended || probe.exitCode() != 0) {
        *refusal = QString::fromLocal8Bit(probe.readAll()).trimmed();
        if (refusal->isEmpty()) *refusal = probe.errorString();
        return std::nullopt;
    }
    return unshareCommand(space) + QStringList{"sh", "-c", setUp(space) + script, "sh"} + arguments;
}
