#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>

// Ends a stalled transfer once its bound passes without a byte moving.
// libcurl's own low-speed check averages the speed over its last five seconds
// and so ends a stalled transfer up to that much late; a progress callback
// that asks this (libcurl calls it at least once a second, also while nothing
// arrives) ends it on time.
class SilenceWatch {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    enum class Start {
        Now,          // the silence counts from the watch's making
        AtFirstByte,  // ... from the first byte: until then the connect bound holds
    };

    explicit SilenceWatch(std::chrono::milliseconds bound, Start start = Start::AtFirstByte,
                          Clock clock = std::chrono::steady_clock::now);

    // A callback saw bytes arrive.
    void byteMoved();
    // movedBytes: the transfer's count so far, as libcurl's progress callback
    // has it. True when the transfer must end (the callback then returns
    // non-zero).
    bool tooLong(curl_off_t movedBytes);
    // Whether it ended a transfer, for the reason.
    bool ended() const { return FEnded; }

  private:
    std::chrono::milliseconds FBound;
    Clock FClock;
    curl_off_t FMoved;
    bool FCounting;
    std::chrono::steady_clock::time_point FLastByte;
    bool FEnded = false;
};
