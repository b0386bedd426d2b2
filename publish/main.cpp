/*
 * Runs the publish command on the process arguments without the program name and returns its
 * status.
 */
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "PublishCommand.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunPublishCommand(QCoreApplication::arguments().mid(1), out, err);
}
