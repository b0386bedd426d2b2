#pragma once

#include <QString>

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
    ~LocalCopy() { close(); }
    LocalCopy(const LocalCopy&) = delete;
    LocalCopy& operator=(const LocalCopy&) = delete;

    // Opens an existing file without truncating it, or creates it empty.
    bool open(const QString& path);
    qint64 size() const { return FSize; }
    bool append(const char* bytes, qint64 count);
    // Drops every byte, for a copy that is not a prefix of the file wanted.
    bool truncate();
    // False when the file system reports a failure on closing.
    bool close();

  private:
    int FDescriptor = -1;
    qint64 FSize = 0;
};
