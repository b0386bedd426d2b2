/*
 * Starts an NginxServer on a temporary folder, fetches one file from it with curl over loopback,
 * and checks both the body that comes back and the server's log line. That line shows the method,
 * path, protocol, status and the 10 bytes sent.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "NginxServer.h"
#include "TempFolder.h"

// The test servers the updater tests rely on start, serve and log.
TEST(NginxServerTest, ServesAFolderOnLoopback) {
    TempFolder root;
    root.write("update/QV_Lodvik/Date.txt", "2024-06-19");
    NginxServer nginx(root.path());
    ASSERT_TRUE(nginx.isRunning());
    QProcess curl;
    curl.start(
        "curl",
        {"-s", QStringLiteral("http://%1/update/QV_Lodvik/Date.txt").arg(nginx.hostAndPort())});
    ASSERT_TRUE(curl.waitForFinished(10000));
    EXPECT_EQ(curl.readAllStandardOutput(), QByteArray("2024-06-19"));
    EXPECT_EQ(nginx.requestLog(), QStringList{"GET /update/QV_Lodvik/Date.txt HTTP/1.1 200 10"});
}
