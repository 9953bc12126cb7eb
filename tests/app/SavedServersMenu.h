// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The saved servers' menu of the window, driven as a user drives it: a click on the button beside
// the server box, then a click on an item where the menu draws it.

#include "Form1.h"
#include "Form1Controls.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace keldrin::test {

inline QAction* actionStartingWith(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text().startsWith(text))
            return a;
    }
    return nullptr;
}

/// Clicks a menu item where it is drawn.
inline bool clickItem(QMenu* menu, const QString& text)
{
    QAction* item = actionStartingWith(menu, text);
    if (!item || !menu->isVisible())
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return true;
}

inline QMenu* openServersMenu(Form1& w)
{
    QTest::mouseClick(w.controls().SavedServers, Qt::LeftButton);
    auto* menu = w.findChild<QMenu*>(QStringLiteral("mnuServers"));
    return menu && QTest::qWaitFor([menu] { return menu->isVisible(); }) ? menu : nullptr;
}

inline void chooseServer(Form1& w, const QString& name)
{
    QMenu* menu = openServersMenu(w);
    QVERIFY(menu);
    QVERIFY(clickItem(menu, name + QStringLiteral("  (")));
}

} // namespace keldrin::test
