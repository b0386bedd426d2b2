#include <gtest/gtest.h>

#include <chrono>

#include "HostileServer.h"
#include "TcpConnection.h"

// Lines read from a real loopback connection, one byte per read.
namespace {

using Status = LineRead::Status;

class RecvLineTest : public ::testing::Test {
  protected:
    // Connects to a server that answers the first request with reply.
    void connectTo(HostileServer::Reply reply) {
        FServer =
            std::make_unique<HostileServer>(std::vector<HostileServer::Reply>{std::move(reply)});
        const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const std::optional<HostAndPort> address = SplitHostAndPort(FServer->hostAndPort());
        ASSERT_TRUE(address);
        ASSERT_TRUE(FConnection.open(*address, deadline));
        ASSERT_TRUE(FConnection.sendAll("GET / HTTP/1.1\r\n\r\n", deadline));
    }

    LineRead line(int timeoutMs = 5000, qsizetype maxBytes = 100) {
        return RecvLine(FConnection, timeoutMs, "\r\n", maxBytes);
    }

    AbortSignal FAbort;
    std::unique_ptr<HostileServer> FServer;
    TcpConnection FConnection{FAbort};
};

TEST_F(RecvLineTest, LeavesTheBodyInTheConnection) {
    connectTo({HostileServer::send("HTTP/1.1 200 OK\r\n\r\nBODY")});
    EXPECT_EQ(line().text, QByteArray("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(line().text, QByteArray("\r\n"));

    char body[16] = {};
    const TcpConnection::Received received = FConnection.receive(body, sizeof body, 5000);
    ASSERT_EQ(received.status, TcpConnection::Status::Data);
    EXPECT_EQ(QByteArray(body, received.count), QByteArray("BODY").left(received.count));
}

TEST_F(RecvLineTest, ALineCutOffByACloseIsEmptyAndTheConnectionCountsClosed) {
    connectTo({HostileServer::send("HTTP/1.1 200 OK\r\nConte")});
    EXPECT_EQ(line().status, Status::Line);
    const LineRead cut = line();
    EXPECT_EQ(cut.status, Status::Closed);
    EXPECT_TRUE(cut.text.isEmpty());
    EXPECT_FALSE(FConnection.isOpen());
}

TEST_F(RecvLineTest, NothingInTimeIsEmptyAndTheConnectionStaysOpen) {
    connectTo({HostileServer::send("HTTP/1.1 2"), HostileServer::hold()});
    const LineRead silent = line(100);
    EXPECT_EQ(silent.status, Status::TimedOut);
    EXPECT_TRUE(silent.text.isEmpty());
    EXPECT_TRUE(FConnection.isOpen());
}

TEST_F(RecvLineTest, ALineReachingTheLimitIsTooLong) {
    connectTo({HostileServer::send(QByteArray(20, 'a') + "\r\n"), HostileServer::hold()});
    EXPECT_EQ(line(5000, 10).status, Status::TooLong);
}

TEST_F(RecvLineTest, TheDeadlineBoundsATricklingLine) {
    connectTo({HostileServer::trickle(QByteArray(1000, 'a'), 10)});
    const Deadline soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    const LineRead trickled = RecvLine(FConnection, 5000, "\r\n", 10000, soon);
    EXPECT_EQ(trickled.status, Status::TimedOut);
    EXPECT_TRUE(FConnection.isOpen());
}

TEST_F(RecvLineTest, AnAbortEndsTheWait) {
    connectTo({HostileServer::hold()});
    FAbort.fire();
    EXPECT_EQ(line(60000).status, Status::Aborted);
}

}  // namespace
