#pragma once

#include <QByteArray>
#include <QStringList>

// The section names of an update manifest (INI text, GB18030 bytes) in the
// order they stand, read by the same line rule as MySet.ini: a line whose
// trimmed text begins with "[" names a section up to the "]". A name that comes
// again (in any case of letters) is listed once, at its first place, since its
// values are always read from that first section and both would share one
// temporary copy.
QStringList ManifestSectionNames(const QByteArray& manifest);
