// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace keldrin {

/// Every message of the program: an OK button only, captioned "Keldrin 3.2". No box runs a nested
/// event loop: it is shown and the caller goes on, so no socket or timer handler runs inside another.
/// A box that must hold its window until answered is window-modal; the others only inform.
/// Tests install a sink that records each message and closes the box at once.
namespace MessageBox {

inline constexpr const char* kTitle = "Keldrin 3.2";

/// Shows text; then runs once the box is closed (or at once under a test sink).
void show(QWidget* parent, const QString& text, std::function<void()> then = {});

/// Shows text in a box that holds parent's window until it is answered (window-modal, yet without
/// a nested event loop), then runs `then`. While the box of slot is open, another call only raises
/// it: one box at a time, and `then` runs once.
void showHolding(QWidget* parent, const QString& slot, const QString& text, std::function<void()> then);

/// Shows text in the box identified by slot, reusing that box (with the new text) while it is
/// still open, so that a burst of the same kind of message opens one box, not many.
void showSingle(QWidget* parent, const QString& slot, const QString& text);

/// Routes messages to sink instead of the screen (nullptr restores boxes).
void setTestSink(std::function<void(const QString&)> sink);

} // namespace MessageBox
} // namespace keldrin
