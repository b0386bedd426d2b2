#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

// Whole-file replacement: the new content goes to a temporary file in the
// target's folder, is flushed to disk, and is renamed over the target. A crash
// or a full disk leaves the old file or the new one, never a torn one, and a
// failure leaves the target exactly as it was.
//
// A target or folder without any write permission bit counts as read-only even
// for root, as the read-only attribute does for everybody on Windows.
//
// Failures throw std::system_error whose what() names the path concerned.

void replaceFileWith(const std::filesystem::path& target, std::string_view bytes);

struct CopyProgress {
    // Called on the copying thread after each chunk, last with done == total.
    std::function<void(std::uint64_t done, std::uint64_t total)> onProgress;
    // Give the copy the source's last-write time (an installed update keeps the
    // time its last bytes were downloaded).
    bool keepModificationTime = false;
};

void copyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target,
                       const CopyProgress& progress = {});

// True when the path exists and no write bit is set on it.
bool isReadOnly(const std::filesystem::path& path);
