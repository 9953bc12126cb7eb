// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "X11Property.h"

namespace keldrin {

namespace {

// Xlib hands 32-bit items over as longs, whatever the size of a long.
template<typename Item>
std::optional<std::vector<Item>> readProperty(Display* display, Window window, Atom name, Atom type, int format)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Long enough for any list a window manager keeps (_NET_SUPPORTED) or any title.
    const int status = XGetWindowProperty(display, window, name, 0, 4096, False, type, &actualType, &actualFormat,
                                          &items, &remaining, &data);
    std::optional<std::vector<Item>> result;
    if (status == Success && actualType == type && actualFormat == format) {
        const auto* first = reinterpret_cast<const Item*>(data);
        result.emplace(data ? first : nullptr, data ? first + items : nullptr);
    }
    if (data)
        XFree(data);
    return result;
}

} // namespace

std::optional<std::vector<unsigned long>> windowPropertyItems(Display* display, Window window, Atom name, Atom type)
{
    return readProperty<unsigned long>(display, window, name, type, 32);
}

std::optional<QByteArray> windowPropertyBytes(Display* display, Window window, Atom name, Atom type)
{
    const auto bytes = readProperty<char>(display, window, name, type, 8);
    if (!bytes)
        return std::nullopt;
    return QByteArray(bytes->data(), qsizetype(bytes->size()));
}

} // namespace keldrin
