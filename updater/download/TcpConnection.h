#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <chrono>

#include "AbortSignal.h"
#include "UrlParts.h"

using Deadline = std::chrono::steady_clock::time_point;

// Milliseconds left until the deadline, never negative, at most maxMs.
int MillisecondsUntil(Deadline deadline, int maxMs);

// One TCP connection to the update server over a POSIX blocking socket. Every
// wait goes through poll() with a bound and also watches the abort signal, so
// no server, however slow or silent, holds the caller beyond that bound.
class TcpConnection {
  public:
    explicit TcpConnection(AbortSignal& abort) : FAbort(abort) {}
    ~TcpConnection() { close(); }
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Resolves the name and connects, trying each address in turn until the
    // deadline. False when no address accepts or the abort signal fires.
    bool open(const HostAndPort& server, Deadline deadline);
    void close();
    // Open until closed here, shut down by abort, or closed by the server.
    bool isOpen() const { return FSocket >= 0 && !FEndOfStream; }

    bool sendAll(QByteArrayView bytes, Deadline deadline);

    enum class Status { Data, TimedOut, Closed, Aborted, Failed };
    struct Received {
        Status status;
        qint64 count = 0;
    };
    // Waits at most timeoutMs until something can be read, then reads at most
    // size bytes of what is waiting. Closed means the server ended the stream;
    // the connection then counts as closed.
    Received receive(char* buffer, qint64 size, int timeoutMs);

  private:
    enum class Ready { Yes, TimedOut, Aborted, Failed };
    Ready waitFor(short events, int timeoutMs);

    AbortSignal& FAbort;
    int FSocket = -1;
    bool FEndOfStream = false;
};

// One line read one byte per read, so that after the empty line ending a
// header block the next byte waiting in the connection is the first byte of
// the body.
struct LineRead {
    enum class Status { Line, TimedOut, Closed, TooLong, Aborted, Failed };
    Status status;
    QByteArray text;  // the line with its terminator; empty unless Line
};

// Each byte is waited for at most timeoutMs, and none past the deadline. A
// line that reaches maxLineBytes without its terminator is TooLong.
LineRead RecvLine(TcpConnection& connection, int timeoutMs, QByteArrayView terminator,
                  qsizetype maxLineBytes, Deadline deadline = Deadline::max());
