// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MapCatalogue.h"

namespace keldrin {

namespace {

const QList<CatalogueMap>& objectiveMaps()
{
    // Built on the first call and kept for the whole run, so the reference handed out stays valid.
    // The order here is the order of the rows.
    static const QList<CatalogueMap> maps {
        {QStringLiteral("obj/obj_team1"), QStringLiteral("The Hunt")},
        {QStringLiteral("obj/obj_team2"), QStringLiteral("V2")},
        {QStringLiteral("obj/obj_team3"), QStringLiteral("Omaha")},
        {QStringLiteral("obj/obj_team4"), QStringLiteral("The Bridge")},
        {QStringLiteral("obj/renan"), QStringLiteral("Tesmir St.Renan")},
        {QStringLiteral("obj/stlo"), QStringLiteral("St. Lo")},
    };
    return maps;
}

const QList<CatalogueMap>& deathmatchMaps()
{
    static const QList<CatalogueMap> maps {
        {QStringLiteral("dm/mohdm1"), QStringLiteral("Southern France")},
        {QStringLiteral("dm/mohdm2"), QStringLiteral("Destroyed village")},
        {QStringLiteral("dm/mohdm3"), QStringLiteral("Remagen")},
        {QStringLiteral("dm/mohdm4"), QStringLiteral("The Crossroads")},
        {QStringLiteral("dm/mohdm5"), QStringLiteral("Snowy Park")},
        {QStringLiteral("dm/mohdm6"), QStringLiteral("Stalingrad")},
        {QStringLiteral("dm/mohdm7"), QStringLiteral("Algiers")},
    };
    return maps;
}

} // namespace

// The last two numbers of each entry are the time limit and the round limit: the round limit is 20
// for FFA and TDM but 5 for RB and OBJ, while the time limit is 20 throughout.
const QList<GameType>& gameTypes()
{
    static const QList<GameType> types {
        {QStringLiteral("FFA"), 1, 20, 20},
        {QStringLiteral("TDM"), 2, 20, 20},
        {QStringLiteral("RB"), 3, 20, 5},
        {QStringLiteral("OBJ"), 4, 20, 5},
    };
    return types;
}

// Three of the four keys share the deathmatch list. The caller gets its own QList, which shares
// its data with the static one until changed, so editing it leaves the catalogue as it was. A key
// such as "obj" matches nothing.
std::optional<QList<CatalogueMap>> catalogueFor(const QString& key)
{
    if (key == QLatin1String("OBJ"))
        return objectiveMaps();
    if (key == QLatin1String("FFA") || key == QLatin1String("TDM") || key == QLatin1String("RB"))
        return deathmatchMaps();
    return std::nullopt;
}

} // namespace keldrin
