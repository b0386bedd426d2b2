#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Runs a shell script as root of mount namespaces (and, when asked, a network
// namespace) of its own, so a test can lay its own files over system ones
// (/etc/resolv.conf, the CA bundle) and bind port 53 without touching the
// machine: as root through "unshare" alone, otherwise in a user namespace
// that maps the user to root there.
struct PrivateNamespace {
    bool ownNetwork = false;  // a network namespace with only "lo", brought up
};

// The command that runs script (sh -c) with arguments as "$1"... inside, or
// nothing when this machine refuses such namespaces; *refusal then says what
// it answered. A missing unshare or ip is a failure of the calling test.
std::optional<QStringList> PrivateNamespaceCommand(const PrivateNamespace& space,
                                                   const QString& script,
                                                   const QStringList& arguments, QString* refusal);
