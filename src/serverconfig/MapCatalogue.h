// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace keldrin {

/// One stock map: the path the server is told, and the name the administrator knows it by.
struct CatalogueMap
{
    QString path;
    QString name;
    friend bool operator==(const CatalogueMap&, const CatalogueMap&) = default;
};

/// A game type offered by the option buttons, in their order (Option1 first).
struct GameType
{
    QString key; // catalogue key: "FFA", "TDM", "RB" or "OBJ"
    int gametype; // the g_gametype value
    int timeLimit; // limits applied when the administrator chooses this type
    int roundLimit;
};

/// The four game types in the order of the option buttons.
const QList<GameType>& gameTypes();

/// The stock maps for a catalogue key, top row first. Keys match exactly, with case; an unknown
/// key gives nothing, so that a caller leaves its list as it is.
std::optional<QList<CatalogueMap>> catalogueFor(const QString& key);

} // namespace keldrin
