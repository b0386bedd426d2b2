#include "AccessCopyInUse.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

// The kernel marks its own threads in the flags of /proc/PID/stat; they open
// no files.
constexpr unsigned long kKernelThreadFlag = 0x00200000;

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
using OpenFolder = std::unique_ptr<DIR, FolderCloser>;

QByteArray ReadSmallFile(const QByteArray& path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(4096);
}

bool IsKernelThread(const QByteArray& processFolder) {
    const QByteArray stat = ReadSmallFile(processFolder + "/stat");
    // The name in brackets may hold blanks; the fields after it do not.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0) return false;
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    // state ppid pgrp session tty_nr tpgid flags
    return fields.size() > 6 && (fields[6].toULong() & kKernelThreadFlag) != 0;
}

QString ProgramName(const QByteArray& processFolder) {
    return QString::fromLocal8Bit(ReadSmallFile(processFolder + "/comm")).trimmed();
}

// Whether the descriptor's open flags allow writing.
bool DescriptorWrites(const QByteArray& processFolder, const QByteArray& fd) {
    const QByteArray info = ReadSmallFile(processFolder + "/fdinfo/" + fd);
    for (const QByteArray& line : info.split('\n')) {
        if (!line.startsWith("flags:")) continue;
        const unsigned long flags = std::strtoul(line.mid(6).trimmed().constData(), nullptr, 8);
        return (flags & O_ACCMODE) != O_RDONLY;
    }
    // Unknown: take the worse case.
    return true;
}

// The first user id of a person's account; below it (and root's 0) are the
// system's own accounts, whose daemons never open a user's data file.
uid_t FirstUserId() {
    static const uid_t first = [] {
        QFile defs(QStringLiteral("/etc/login.defs"));
        if (defs.open(QIODevice::ReadOnly))
            for (const QByteArray& line : defs.readAll().split('\n')) {
                const QList<QByteArray> words = line.simplified().split(' ');
                bool number = false;
                const uint value = words.size() == 2 && words[0] == "UID_MIN"
                                       ? words[1].toUInt(&number)
                                       : 0;
                if (number) return uid_t(value);
            }
        return uid_t(1000);
    }();
    return first;
}

// The account the kernel shows for an id it cannot map, and "nobody".
constexpr uid_t kOverflowUserId = 65534;

// Whether a hidden process could hold the file at all: it is the file
// owner's, or a person's account that the file's permission bits let open it.
bool CouldHold(const struct stat& file, const QByteArray& processFolder) {
    struct stat process {};
    if (::stat(processFolder.constData(), &process) != 0) return false;
    if (process.st_uid == file.st_uid) return true;
    if (process.st_uid < FirstUserId() || process.st_uid == kOverflowUserId) return false;
    if ((file.st_mode & 0066) == 0) return false;
    if (file.st_mode & 0006) return true;
    // Group access: the process's groups are public in its status.
    for (const QByteArray& line : ReadSmallFile(processFolder + "/status").split('\n')) {
        if (!line.startsWith("Groups:") && !line.startsWith("Gid:")) continue;
        for (const QByteArray& group : line.mid(line.indexOf(':') + 1).simplified().split(' '))
            if (!group.isEmpty() && gid_t(group.toUInt()) == file.st_gid) return true;
    }
    return false;
}

// Whether any region of the process maps the file: a program that mapped
// the file into its memory and closed every descriptor still reads and
// writes it through the mapping, and the regions name the file by device and
// inode. A shared region that may be written writes the file, and sets writes.
bool MapsFile(const QByteArray& processFolder, const struct stat& file, bool* writes) {
    QFile maps(QString::fromLocal8Bit(processFolder + "/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    bool mapped = false;
    // "start-end perms offset major:minor inode path"
    for (QByteArray line = maps.readLine(); !line.isEmpty(); line = maps.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || fields[4].toULongLong() != file.st_ino) continue;
        const QList<QByteArray> device = fields[3].split(':');
        if (device.size() != 2 ||
            makedev(device[0].toUInt(nullptr, 16), device[1].toUInt(nullptr, 16)) != file.st_dev)
            continue;
        mapped = true;
        const QByteArray& perms = fields[1];
        *writes = *writes || (perms.size() >= 4 && perms[1] == 'w' && perms[3] == 's');
    }
    return mapped;
}

}  // namespace

bool FileUsers::anyWriter() const {
    for (const FileUser& user : seen)
        if (user.writes) return true;
    return false;
}

FileUsers FindFileUsers(const QString& path, const QString& procRoot) {
    FileUsers users;
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0) return users;
    const QByteArray root = QFile::encodeName(procRoot);
    const OpenFolder processes(::opendir(root.constData()));
    if (!processes) {
        users.unseen = 1;
        return users;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(processes.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        const QByteArray processFolder = root + '/' + entry->d_name;
        if (IsKernelThread(processFolder)) continue;
        const QByteArray fdFolder = processFolder + "/fd";
        const OpenFolder fds(::opendir(fdFolder.constData()));
        if (!fds) {
            // Gone meanwhile, or another user's: the latter counts when it
            // could hold the file.
            if (errno != ENOENT && CouldHold(file, processFolder)) ++users.unseen;
            continue;
        }
        FileUser user;
        bool holds = false;
        while (const dirent* fd = ::readdir(fds.get())) {
            if (fd->d_name[0] == '.') continue;
            struct stat open {};
            if (::stat((fdFolder + '/' + fd->d_name).constData(), &open) != 0) continue;
            if (open.st_dev != file.st_dev || open.st_ino != file.st_ino) continue;
            holds = true;
            user.writes = user.writes || DescriptorWrites(processFolder, fd->d_name);
        }
        if (MapsFile(processFolder, file, &user.writes)) holds = true;
        if (!holds) continue;
        user.pid = pid_t(pid);
        user.program = ProgramName(processFolder);
        users.seen << user;
    }
    return users;
}

QString FileUserNames(const FileUsers& users, bool onlyWriters) {
    QStringList names;
    for (const FileUser& user : users.seen)
        if (user.writes || !onlyWriters)
            names << QStringLiteral("%1（进程 %2）").arg(user.program).arg(user.pid);
    return names.join(QStringLiteral("、"));
}

QString RestoreRefusedText(const FileUsers& users) {
    return QStringLiteral("数据库正在被 %1使用，请先关闭该程序再还原。")
        .arg(FileUserNames(users, false));
}

QString RestoreUncheckedQuestion(const FileUsers& users) {
    return QStringLiteral(
               "无法查看其他用户的 %1 个进程是否正在使用数据库文件，没能确认它未被占用。\n"
               "请确认使用数据库的程序都已关闭。仍要还原吗？")
        .arg(users.unseen);
}

QString BackupInUseNote(const FileUsers& users) {
    return QStringLiteral("（备份时数据库文件正被 %1写入，备份可能不一致）")
        .arg(users.anyWriter() ? FileUserNames(users, true) : QStringLiteral("其他程序"));
}
