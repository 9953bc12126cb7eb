// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"
#include "records/PlayerRecords.h"
#include "session/ServerWatch.h"

#include <QDir>

namespace keldrin {

void Form1::setupRecords()
{
    m_records = new PlayerRecords(this);
    // Said in the console once, whether found at the start or on a later write (a full disk).
    connect(m_records, &PlayerRecords::problemFound, this,
            [this](const QString& problem) { appendConsoleLine(problem); });
    // Opened once the first table or the records window needs it, and never before the panel is made
    // after the first paint: the tables shown before are held until then.
    m_watch->setRecords(m_records);
}

void Form1::openRecords()
{
    m_records->openWhenNeeded(QDir(m_settingsFolder).filePath(QLatin1String(PlayerRecords::kFileName)));
}

} // namespace keldrin
