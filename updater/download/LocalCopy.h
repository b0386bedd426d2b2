#pragma once

#include <QString>
#include <optional>

// The download's local copy: a plain file holding the first bytes of the
// server's file and nothing else, so its size alone says where to go on.
// Bytes are only ever appended; what was written stays when a download fails.
class LocalCopy {
  public:
    LocalCopy() = default;
    ~LocalCopy() { close(); }
    LocalCopy(const LocalCopy&) = delete;
    LocalCopy& operator=(const LocalCopy&) = delete;

    // Opens an existing file without truncating it, or creates it empty.
    bool open(const QString& path);
    // The size as the file system has it now; nothing when it cannot be read.
    std::optional<qint64> size() const;
    bool append(const char* bytes, qint64 count);
    // False when the file system reports a failure on closing.
    bool close();

  private:
    int descriptor_ = -1;
};
