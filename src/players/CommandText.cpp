// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandText.h"

namespace keldrin {

QString StripCommandChars(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // These characters are dropped, not replaced, so their neighbours close up: a;b comes out
        // as ab, and a text of only such characters comes out empty.
        if (c != u'"' && c != u';' && c != u'\r' && c != u'\n')
            out.append(c);
    }
    return out;
}

QString sayCommand(const QString& text)
{
    return QStringLiteral("say \"") + text + u'"';
}

} // namespace keldrin
