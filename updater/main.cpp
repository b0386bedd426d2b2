/*
 * Starts the updater with the build's server host and trusted public key text.
 */
#include "BuildSettings.h"
#include "NovarollProgram.h"
#include "UpdateSigningSettings.h"

int main(int argc, char* argv[]) {
    return RunNovaroll(argc, argv, QString::fromUtf8(kUpdateServerHost),
                       QString::fromUtf8(kUpdatePublicKey));
}
