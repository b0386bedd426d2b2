#include "LinkTarget.h"

#include <QFile>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

fs::path linkTarget(const fs::path& path) {
    // As many links in a row as the kernel follows before it gives up.
    constexpr int kMostLinks = 40;
    fs::path current = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(current, error);
        if (error || !fs::is_symlink(status)) {
            if (hop == 0) return path;
            // Named without the "dir/../" steps links leave, so a message
            // shows the folder the file is really in.
            const fs::path tidy = fs::weakly_canonical(current, error);
            return error ? current : tidy;
        }
        const fs::path target = fs::read_symlink(current, error);
        if (error) throw std::system_error(error, current.string());
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw std::system_error(ELOOP, std::generic_category(), path.string());
}

QString linkTarget(const QString& path) {
    return QFile::decodeName(linkTarget(fs::path(QFile::encodeName(path).toStdString())).c_str());
}
