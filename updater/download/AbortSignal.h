#pragma once

#include <atomic>
#include <mutex>

// A one-way stop switch that another thread may throw at any moment. Every
// wait of a download polls its wake descriptor beside the socket, so throwing
// the switch ends the wait at once; the socket in use is also shut down, so
// the server sees the download end. Once thrown it stays thrown.
class AbortSignal {
  public:
    AbortSignal();
    ~AbortSignal();
    AbortSignal(const AbortSignal&) = delete;
    AbortSignal& operator=(const AbortSignal&) = delete;

    void fire();
    bool fired() const { return FFired.load(); }
    // Readable once the switch is thrown; -1 when it could not be made (then
    // only the shutdown of the socket ends a running wait).
    int wakeDescriptor() const { return FWake; }

    // The socket that fire() shuts down. Attach after opening, detach before
    // closing: the descriptor number may be reused as soon as it is closed.
    void attach(int socket);
    void detach(int socket);

  private:
    std::atomic<bool> FFired{false};
    int FWake = -1;
    std::mutex FMutex;
    int FSocket = -1;
};
