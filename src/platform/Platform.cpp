// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Platform.h"

#include <QTimer>

namespace keldrin {

void CredentialStore::readLater(const QString& key, ReadDone done)
{
    // A store that answers at once still answers later, so callers meet one order whatever the store.
    QTimer::singleShot(0, &m_answers, [this, key, done = std::move(done)] {
        QString error;
        const std::optional<QString> value = read(key, &error);
        done(value, error);
    });
}

bool Platform::watchForeground(std::function<void()>)
{
    return false;
}

void Platform::setKeysWatched(bool) { }

bool Platform::hotkeysNeedX11() const
{
    return false;
}

} // namespace keldrin
