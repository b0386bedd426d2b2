// Preloaded into an Access restore, this makes the disk one without hard
// links (link() is refused as such a file system refuses it), so the restore
// moves the data file itself aside under the safety name. With
// DORMIVO_REFUSE_RENAME_FROM set to a file name, renaming that file away is
// refused as well, as a share that lost its write access midway refuses it:
// the step that would put the data file back fails for real.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool RenameRefused(const char* from) {
    const char* refused = std::getenv("DORMIVO_REFUSE_RENAME_FROM");
    if (refused == nullptr || *refused == '\0') return false;
    const char* name = std::strrchr(from, '/');
    return std::strcmp(name ? name + 1 : from, refused) == 0;
}

}  // namespace

extern "C" {

int link(const char*, const char*) {
    errno = EPERM;
    return -1;
}

int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (RenameRefused(from)) {
        errno = EACCES;
        return -1;
    }
    return real(from, to);
}
}
