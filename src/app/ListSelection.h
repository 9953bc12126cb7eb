// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QListWidget>
#include <QMouseEvent>
#include <QObject>
#include <functional>

namespace keldrin {

/// A right click on a list only opens its pop-up: it must not move the selection, because the
/// menu's item acts on the entry the administrator chose before with a left click. Every release
/// is passed to mouseUp, which shows the pop-up for the right button.
class RightClickMenu : public QObject
{
public:
    RightClickMenu(QListWidget* list, std::function<void(QListWidget*, Qt::MouseButton, const QPoint&)> mouseUp)
        : QObject(list)
        , m_list(list)
        , m_mouseUp(std::move(mouseUp))
    {
        list->setContextMenuPolicy(Qt::PreventContextMenu);
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            m_mouseUp(m_list, mouse->button(), mouse->globalPosition().toPoint());
            return mouse->button() == Qt::RightButton;
        }
        default:
            return false;
        }
    }

private:
    QListWidget* m_list;
    std::function<void(QListWidget*, Qt::MouseButton, const QPoint&)> m_mouseUp;
};

/// Removes the selected entry; with none selected nothing happens. Nothing is selected afterwards,
/// so that a second removal cannot take an entry the administrator did not choose.
inline void removeSelected(QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    delete list->takeItem(list->row(selected.first()));
    list->clearSelection();
}

} // namespace keldrin
