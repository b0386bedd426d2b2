#pragma once

#include <QString>

#include "Outcome.h"

// The download's local copy: a plain file holding the first bytes of the
// server's file and nothing else, so its size alone says where to go on.
// Bytes are only appended, or all dropped at once; what was written stays
// when a download fails.
// The size is read from the file when it is opened and then counted with each
// append, since nothing but this copy writes to the file meanwhile; that
// spares a system call per block.
class LocalCopy {
  public:
    LocalCopy() = default;
    ~LocalCopy() { (void)close(); }
    LocalCopy(const LocalCopy&) = delete;
    LocalCopy& operator=(const LocalCopy&) = delete;

    // Each fails with the system's words for what went wrong.
    // Opens an existing file without truncating it, or creates it empty.
    Outcome open(const QString& path);
    qint64 size() const { return FSize; }
    Outcome append(const char* bytes, qint64 count);
    // Drops every byte, for a copy that is not a prefix of the file wanted.
    Outcome truncate();
    // Fails when the file system reports a failure on closing.
    Outcome close();

  private:
    int FDescriptor = -1;
    qint64 FSize = 0;
};
