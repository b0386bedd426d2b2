#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QString>

// A folder marked immutable (chattr +i) while this lives: nothing may be
// created, renamed or removed in it, not even by root, so a test run as root
// meets the "permission denied" a user meets on a folder of another user.
// Marking needs root and a file system that keeps the flag; where it is
// refused, isImmutable() is false.
class ImmutableFolder {
  public:
    explicit ImmutableFolder(const QString& folder) {
        FFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFd < 0 || ::ioctl(FFd, FS_IOC_GETFLAGS, &FFlags) != 0) return;
        int immutable = FFlags | FS_IMMUTABLE_FL;
        FImmutable = ::ioctl(FFd, FS_IOC_SETFLAGS, &immutable) == 0;
    }
    ~ImmutableFolder() {
        if (FImmutable) ::ioctl(FFd, FS_IOC_SETFLAGS, &FFlags);
        if (FFd >= 0) ::close(FFd);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    bool isImmutable() const { return FImmutable; }

  private:
    int FFd = -1;
    int FFlags = 0;
    bool FImmutable = false;
};
