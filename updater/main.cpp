#include "BuildSettings.h"
#include "NovarollProgram.h"

int main(int argc, char* argv[]) {
    return RunNovaroll(argc, argv, QString::fromUtf8(kUpdateServerHost));
}
