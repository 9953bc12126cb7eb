// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Qt before Xlib, whose macros (Bool, Status) break Qt's headers.
#include <QByteArray>
#include <optional>
#include <vector>

#include <X11/Xlib.h>

namespace keldrin {

/// The items of a window's 32-bit property of the given type (windows, atoms); none when the
/// property is missing or of another type or format.
std::optional<std::vector<unsigned long>> windowPropertyItems(Display* display, Window window, Atom name, Atom type);

/// A window's 8-bit property of the given type (a UTF-8 title, say) as raw bytes; none when the
/// property is missing or of another type or format.
std::optional<QByteArray> windowPropertyBytes(Display* display, Window window, Atom name, Atom type);

} // namespace keldrin
