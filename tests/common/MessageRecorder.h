// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MessageBox.h"

#include <QStringList>

namespace keldrin::test {

/// For window tests: every message box the program shows is recorded here instead of opening, for
/// as long as the recorder lives. It is the list of messages, oldest first.
class MessageRecorder : public QStringList
{
public:
    MessageRecorder()
    {
        MessageBox::setTestSink([this](const QString& m) { append(m); });
    }
    ~MessageRecorder() { MessageBox::setTestSink({}); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const QStringList& list() const { return *this; }
};

} // namespace keldrin::test
