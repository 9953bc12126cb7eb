// What the file-reading fuzz targets share: a scratch file in a folder made once per process, raw
// reads and writes of it, and the abort that reports a broken invariant.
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
