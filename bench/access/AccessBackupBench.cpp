// Times the Access backup copy of a 512 MiB data file against cp of the same
// file, in the same run and folder, and prints the ratio. The backup also
// flushes its copy to disk before the rename (so a crash never leaves a torn
// backup), which plain cp does not; the second ratio compares against cp
// followed by a flush of its copy, the like-for-like peer. The proven backup
// (the data file read once and hashed by SHA-256 as its copy is written, each
// range of the copy read back from the disk and hashed again once it has
// reached the disk, the copy flushed) is timed against cp, a flush and
// OpenSSL's SHA-256 of both files. The size in MiB may be
// given after the folder, for a disk too slow for 512 MiB.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "AccessCopy.h"
#include "BackupNames.h"

namespace {

constexpr int kDefaultMiB = 512;
constexpr int kRounds = 3;

double SecondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void RunOrDie(const QString& program, const QStringList& arguments) {
    if (QProcess::execute(program, arguments) != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Beside the build by default, so the copies run on the disk a user's
    // program folder would be on; a folder can be given instead.
    QTemporaryDir work(argc > 1 ? QString::fromLocal8Bit(argv[1]) + "/access-bench-XXXXXX"
                                : QDir::currentPath() + "/access-bench-XXXXXX");
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    const int mebibytes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : kDefaultMiB;
    if (mebibytes <= 0) {
        std::fprintf(stderr, "the size is a whole number of MiB\n");
        return 1;
    }
    const qint64 dataFileSize = qint64(mebibytes) << 20;
    const QString source = work.filePath("QV_Lodvik.dat");
    {
        QFile data(source);
        if (!data.open(QIODevice::WriteOnly)) return 1;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < dataFileSize; written += block.size()) {
            for (int i = 0; i < block.size(); i += 8) block[i] = char((written >> 20) + i);
            data.write(block);
        }
    }
    RunOrDie("sync", {});
    QDir().mkpath(work.filePath("backup"));
    QDir().mkpath(work.filePath("cp"));

    std::vector<double> backup, cp, cpFlushed, proven, cpChecked;
    for (int round = 0; round < kRounds; ++round) {
        const QString backupTarget =
            AccessBackupFileName(work.filePath("backup"), QDateTime::currentDateTime());
        backup.push_back(SecondsOf([&] { CopyAccessFile(source, backupTarget, nullptr); }));
        QFile::remove(backupTarget);
        RunOrDie("sync", {});

        const QString cpTarget = work.filePath("cp/QV_Lodvik.dat");
        cp.push_back(SecondsOf([&] { RunOrDie("cp", {source, cpTarget}); }));
        QFile::remove(cpTarget);
        RunOrDie("sync", {});

        cpFlushed.push_back(SecondsOf([&] {
            RunOrDie("cp", {source, cpTarget});
            const int fd = ::open(QFile::encodeName(cpTarget).constData(), O_RDONLY);
            ::fsync(fd);
            ::close(fd);
        }));
        QFile::remove(cpTarget);
        RunOrDie("sync", {});

        proven.push_back(SecondsOf([&] {
            if (!BackupAccessFile(source, backupTarget, nullptr).proven) std::exit(1);
        }));
        QFile::remove(backupTarget);
        RunOrDie("sync", {});

        cpChecked.push_back(SecondsOf([&] {
            RunOrDie("cp", {source, cpTarget});
            const int fd = ::open(QFile::encodeName(cpTarget).constData(), O_RDONLY);
            ::fsync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
            RunOrDie("openssl", {"dgst", "-sha256", "-out", "/dev/null", source, cpTarget});
        }));
        QFile::remove(cpTarget);
        RunOrDie("sync", {});
    }

    const double ours = Median(backup);
    std::printf("Access backup of %d MiB, median of %d rounds\n", mebibytes, kRounds);
    std::printf("  backup copy       %.3f s\n", ours);
    std::printf("  cp                %.3f s   ratio backup/cp         %.2f\n", Median(cp),
                ours / Median(cp));
    std::printf("  cp + fsync        %.3f s   ratio backup/(cp+fsync) %.2f\n", Median(cpFlushed),
                ours / Median(cpFlushed));
    std::printf("  proven backup     %.3f s   (read once and hashed, copy read back and hashed)\n",
                Median(proven));
    std::printf("  cp + fsync + openssl sha256 of both  %.3f s   ratio %.2f\n", Median(cpChecked),
                Median(proven) / Median(cpChecked));
    return 0;
}
