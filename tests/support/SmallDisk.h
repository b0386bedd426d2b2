#pragma once

#include <QString>

// A tmpfs of a few bytes mounted on a folder, for the tests of a full disk;
// unmounted when this goes. Mounting needs root (or CAP_SYS_ADMIN): where it
// is refused, isMounted() is false and whyNot() says why, for GTEST_SKIP.
class SmallDisk {
  public:
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return FMounted; }
    const QString& whyNot() const { return FWhyNot; }
    const QString& folder() const { return FFolder; }

  private:
    QString FFolder;
    bool FMounted = false;
    QString FWhyNot;
};
