/*
 * Tracks when the transfer's byte count last changed. tooLong treats any new count as activity.
 * Once counting has begun, it returns true and sets FEnded when the bound passes with no change.
 */
#include "SilenceWatch.h"

SilenceWatch::SilenceWatch(std::chrono::milliseconds bound, Start start, Clock clock)
    : FBound(bound),
      FClock(std::move(clock)),
      // Counting from now, the first count the callback gives is news too.
      FMoved(start == Start::Now ? -1 : 0),
      FCounting(start == Start::Now),
      FLastByte(FCounting ? FClock() : std::chrono::steady_clock::time_point{}) {}

void SilenceWatch::byteMoved() {
    FCounting = true;
    FLastByte = FClock();
}

bool SilenceWatch::tooLong(curl_off_t movedBytes) {
    if (movedBytes != FMoved) {
        FMoved = movedBytes;
        byteMoved();
        return false;
    }
    // At exactly the bound it still returns false, and nothing ends before counting starts.
    if (!FCounting || FClock() - FLastByte <= FBound) return false;
    FEnded = true;
    return true;
}
