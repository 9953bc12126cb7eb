#include "TextLines.h"

#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace keldrin {

QList<TextLine> splitLines(const QByteArray& data)
{
    QList<TextLine> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c != '\r' && c != '\n')
            continue;
        const qsizetype endLength = (c == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n') ? 2 : 1;
        lines.append({data.mid(start, i - start), data.mid(i, endLength)});
        i += endLength - 1;
        start = i + 1;
    }
    if (start < data.size())
        lines.append({data.mid(start), {}});
    return lines;
}

bool commitWhole(QSaveFile& file)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return false;
    }
#ifdef Q_OS_UNIX
    // A disk that fills up can also fail only here; commit() would ignore it.
    if (::fsync(file.handle()) != 0) {
        file.cancelWriting();
        file.commit();
        return false;
    }
#endif
    return file.commit();
}

} // namespace keldrin
