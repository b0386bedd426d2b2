#pragma once

#include <QList>

#include "SecondCopyStore.h"

// The objects directly under the target's prefix (ListObjectsV2 with "/" as
// the delimiter, every page followed), named without the prefix. pageKeys
// asks for pages of that many keys; 0 leaves the page size to the service.
Result<QList<SecondCopyItem>> ListS3Objects(const SecondCopyTarget& target,
                                            const SecondCopyAccess& access, int pageKeys = 0);
