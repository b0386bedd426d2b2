#pragma once

#include <QString>

// The sections and keys of the update manifest (QV_Lodvik.htm on the update
// server, an INI text like MySet.ini), as novaroll-publish writes them and
// Novaroll reads them. Each is named here and nowhere else.

// The section holding serial and expiry of a signed manifest. Its name holds
// a separator, which no file name may, so an updater that knows nothing of it
// refuses it as a file.
inline const QString kManifestTermsSection = QStringLiteral("/manifest");
inline const QString kManifestSerialKey = QStringLiteral("serial");
inline const QString kManifestExpiresKey = QStringLiteral("expires");

// Every other section is one file of the program folder, named as the
// section; its keys:
// the folder below the program folder, as the Windows tools write it ...
inline const QString kFileDirKey = QStringLiteral("DIR");
// ... and what an absent one means: the program folder itself.
inline const QString kFileDirDefault = QStringLiteral("\\");
// the file's time, which decides whether the working copy is older;
inline const QString kFileTimeKey = QStringLiteral("datetime");
// its SHA-256 in hexadecimal;
inline const QString kFileDigestKey = QStringLiteral("sha256");
// its length in bytes;
inline const QString kFileSizeKey = QStringLiteral("size");
// the permission bits of a new file, 644 or 755.
inline const QString kFileModeKey = QStringLiteral("mode");
