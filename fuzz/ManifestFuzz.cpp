// The update manifest as the update server may send it: a settings text whose
// sections name files and whose "DIR" keys name folders. Every file the rules
// accept is created on disk where the update run would put it (installed file
// and temporary copy), and must stand inside the program folder; nothing may
// appear beside it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "FuzzCheck.h"
#include "SettingsFile.h"
#include "UpdateRules.h"

namespace {

// Creates the file and its folders; true when it now exists where asked.
bool createWithFolders(const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

bool isInside(const QString& path, const QString& folder) {
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && real.startsWith(folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A folder around the program folder, to see anything that lands beside it.
    static QTemporaryDir outer;
    const QString programFolder = outer.filePath(QStringLiteral("program")) + u'/';
    const QString realProgramFolder = QFileInfo(outer.path()).canonicalFilePath() + "/program/";
    QDir(programFolder).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(programFolder + QStringLiteral("update")));

    const QString manifestPath = StoredManifestPath(programFolder);
    {
        QFile manifest(manifestPath);
        FUZZ_CHECK(manifest.open(QIODevice::WriteOnly));
        manifest.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const SettingsFile manifest(manifestPath);
    const QString base = UpdateBaseAddress(QStringLiteral("update.example"));
    int created = 0;
    for (const QString& name : manifest.sectionNames()) {
        const QString dir = manifest.readText(name, kFileDirKey, kFileDirDefault);
        const std::optional<UpdateFilePaths> paths =
            PathsOfUpdateFile(programFolder, base, dir, name);
        if (!paths) continue;
        FUZZ_CHECK(paths->address.startsWith(base));
        for (const QString& path : {paths->installed, paths->temporary}) {
            if (!createWithFolders(path))
                continue;  // too long a name, or a file where a folder goes
            FUZZ_CHECK(isInside(path, realProgramFolder));
            ++created;
        }
        if (created > 8) break;  // each file costs a create; a few show the rule
    }
    FUZZ_CHECK(QDir(outer.path())
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                              QDir::NoDotAndDotDot) == QStringList{QStringLiteral("program")});
    return 0;
}
