#pragma once

#include <QString>
#include <filesystem>

// The file a path stands for once the symbolic links of its last part are
// followed, as opening it would: a data file or MySet.ini linked into
// another folder (the management system's own, or one shared by several
// program folders) is written where the link points, and the link stays.
//
// A path that is no link comes back as it was given. A link's target that
// does not exist yet (a dangling link) is where such a file is to be made. A
// relative target is taken from the link's folder. A loop of links, or one
// that cannot be read, throws std::system_error naming the path.
std::filesystem::path linkTarget(const std::filesystem::path& path);

// The same for a path as the tools hold it.
QString linkTarget(const QString& path);
