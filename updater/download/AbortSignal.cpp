#include "AbortSignal.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

AbortSignal::AbortSignal() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AbortSignal::~AbortSignal() {
    if (wake_ >= 0) ::close(wake_);
}

void AbortSignal::fire() {
    fired_.store(true);
    if (wake_ >= 0) {
        const eventfd_t one = 1;
        // Nothing to do when the counter is full: it is readable already.
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }
    std::lock_guard lock(mutex_);
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

void AbortSignal::attach(int socket) {
    std::lock_guard lock(mutex_);
    socket_ = socket;
    // Thrown between the check before connecting and now: stop this one too.
    if (fired_.load()) ::shutdown(socket_, SHUT_RDWR);
}

void AbortSignal::detach(int socket) {
    std::lock_guard lock(mutex_);
    if (socket_ == socket) socket_ = -1;
}
