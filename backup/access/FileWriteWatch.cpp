/*
 * Reports whether a file was modified after watching began: the constructor opens a non-blocking
 * inotify instance with a modify watch, and written drains queued events, latching true at the
 * first modification.
 */
#include "FileWriteWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

FileWriteWatch::FileWriteWatch(const std::filesystem::path& file)
    : FInotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (FInotify < 0) return;
    FWatch = ::inotify_add_watch(FInotify, file.c_str(), IN_MODIFY);
}

FileWriteWatch::~FileWriteWatch() {
    if (FInotify >= 0) ::close(FInotify);
}

bool FileWriteWatch::written() {
    if (FWritten || !watching()) return FWritten;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(FInotify, buffer, sizeof buffer);
        if (got <= 0) break;  // EAGAIN: nothing more reported so far
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            // An overflowed queue may have dropped a modification, so it counts as one.
            if (event.mask & (IN_MODIFY | IN_Q_OVERFLOW)) FWritten = true;
            // Records vary in length: the fixed header plus len bytes of name.
            at += ssize_t(sizeof event) + ssize_t(event.len);
        }
    }
    return FWritten;
}
