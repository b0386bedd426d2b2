#include "AbortSignal.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

AbortSignal::AbortSignal() : FWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AbortSignal::~AbortSignal() {
    if (FWake >= 0) ::close(FWake);
}

void AbortSignal::fire() {
    FFired.store(true);
    if (FWake >= 0) {
        const eventfd_t one = 1;
        // Nothing to do when the counter is full: it is readable already.
        [[maybe_unused]] const ssize_t written = ::write(FWake, &one, sizeof one);
    }
    std::lock_guard lock(FMutex);
    if (FSocket >= 0) ::shutdown(FSocket, SHUT_RDWR);
}

void AbortSignal::attach(int socket) {
    std::lock_guard lock(FMutex);
    FSocket = socket;
    // Thrown between the check before connecting and now: stop this one too.
    if (FFired.load()) ::shutdown(FSocket, SHUT_RDWR);
}

void AbortSignal::detach(int socket) {
    std::lock_guard lock(FMutex);
    if (FSocket == socket) FSocket = -1;
}
