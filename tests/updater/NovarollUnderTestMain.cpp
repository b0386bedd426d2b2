// The updater program exactly as shipped, except where the built-in update
// server is and which publisher's key it trusts.
//
// The shipped program has its built-in server from the build setting and
// reads no environment and no arguments; both programs then ask the server
// the program folder's MySet.ini names instead, when it names one. A test needs a server on a
// loopback port that is only known once nginx runs, and several such tests run at once, so a second
// program built from the same code takes the built-in host from its environment instead of a fixed
// port that parallel runs would fight over; likewise the public key, made fresh by each test that
// signs. Everything past the host (window, run, program folder from the executable's own path) is
// the same code as the shipped program's. A test serving HTTPS names its own certificate authority
// here; the shipped program trusts the system's store alone.
#include <QByteArray>
#include <cstdlib>

#include "NovarollProgram.h"

int main(int argc, char* argv[]) {
    const char* host = std::getenv("NOVAROLL_TEST_UPDATE_HOST");
    const char* publicKeys = std::getenv("NOVAROLL_TEST_UPDATE_PUBLIC_KEY");
    const char* caBundle = std::getenv("NOVAROLL_TEST_CA_BUNDLE");
    return RunNovaroll(argc, argv, QString::fromUtf8(host ? host : ""),
                       QString::fromUtf8(publicKeys ? publicKeys : ""),
                       QString::fromLocal8Bit(caBundle ? caBundle : ""));
}
