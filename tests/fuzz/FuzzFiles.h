// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the file-reading fuzz targets share: a scratch file in a folder made once per process, raw
// reads and writes of it, the choice of the inputs that go through it, and the abort that reports a
// broken invariant.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace keldrin::fuzz {

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

/// Whether this input also goes through a real file: the first of a run, and one in 1,024 after it.
/// Every input reaches the readers and writers as bytes in memory, the very code that reads and
/// writes the files; what the file calls around it do (open, read, a save beside the file with its
/// flush to the disk, the move into place) does not depend on the bytes, and one save with its flush
/// costs as much as hundreds of inputs.
inline bool throughAFile()
{
    static unsigned inputs = 0;
    return inputs++ % 1024 == 0;
}

/// A fixed path in a temporary folder that lives as long as the process.
inline QString scratchPath(const QString& fileName)
{
    static QTemporaryDir dir;
    return dir.filePath(fileName);
}

inline void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write the scratch file");
}

inline QByteArray readRaw(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read the scratch file");
    return file.readAll();
}

} // namespace keldrin::fuzz
