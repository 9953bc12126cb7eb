// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MessageBox.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>

namespace keldrin::MessageBox {

namespace {
// Shows messages without waiting for an answer, or hands their text to the test sink when one is
// set. Boxes delete themselves on closing, so the table of slots holds guarded pointers that
// become null by themselves. showSingle and showHolding share that table, so a slot name used by
// both still has one box.
std::function<void(const QString&)>& testSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

QHash<QString, QPointer<QMessageBox>>& openSingles()
{
    static QHash<QString, QPointer<QMessageBox>> boxes;
    return boxes;
}

QMessageBox* makeBox(QWidget* parent, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromLatin1(kTitle), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    return box;
}
} // namespace

void show(QWidget* parent, const QString& text, std::function<void()> then)
{
    if (auto& sink = testSink()) {
        sink(text);
        if (then)
            then();
        return;
    }
    QMessageBox* box = makeBox(parent, text);
    // finished is emitted for OK, Escape and the close button alike, so the follow-up does not
    // depend on how the box was closed.
    if (then)
        QObject::connect(box, &QMessageBox::finished, box, [then = std::move(then)](int) { then(); });
    box->show();
}

void showSingle(QWidget* parent, const QString& slot, const QString& text)
{
    if (auto& sink = testSink()) {
        sink(text);
        return;
    }
    // A slot seen for the first time gets a null entry, which reads the same as a closed box.
    QPointer<QMessageBox>& open = openSingles()[slot];
    if (open) {
        open->setText(text);
        open->raise();
        return;
    }
    open = makeBox(parent, text);
    open->show();
}

void showHolding(QWidget* parent, const QString& slot, const QString& text, std::function<void()> then)
{
    if (auto& sink = testSink()) {
        sink(text);
        if (then)
            then();
        return;
    }
    QPointer<QMessageBox>& open = openSingles()[slot];
    // The text and follow-up of this call are dropped; the open box keeps its own.
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    open = makeBox(parent, text);
    open->setWindowModality(Qt::WindowModal);
    if (then)
        QObject::connect(open, &QMessageBox::finished, open, [then = std::move(then)](int) { then(); });
    open->open();
}

void setTestSink(std::function<void(const QString&)> sink)
{
    testSink() = std::move(sink);
}

} // namespace keldrin::MessageBox
