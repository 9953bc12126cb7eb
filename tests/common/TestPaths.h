// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace keldrin::test {

/// tests/data in the source tree.
inline QString dataDir()
{
    return QStringLiteral(KELDRIN_TEST_DATA_DIR);
}

/// The top of the build tree (where tools/ and the keldrin executable are built).
inline QString binaryDir()
{
    return QStringLiteral(KELDRIN_BINARY_DIR);
}

} // namespace keldrin::test
