// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "Form1Replies.h"
#include "PlayerRecordsWindow.h"
#include "TeamDatabaseWindow.h"
#include "link/RconDatagram.h"
#include "link/RconLink.h"
#include "link/SendQueue.h"
#include "platform/Platform.h"
#include "session/ServerSession.h"
#include "session/ServerWatch.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace keldrin {

namespace {
constexpr int kTwipsPerPixel = 15;
// The design's 7935 units and room below it for the connection's state: two lines, as a long
// address or a larger font needs them.
constexpr int kDesignClientHeight = 8445;
// The outer width includes the window's border; the design client area is 75 units narrower
// than the expanded outer width.
constexpr int kBorderTwips = 75;
constexpr int kCompactOuterWidth = 6180;
constexpr int kPanelAtTheLatestMs = 250;
// The bars show their largest value at the top, and the arrow at the top raises the value. Qt's
// arrows always step towards the top's value by subtracting, so turn the step around.
void raiseWithUpArrow(QScrollBar* bar)
{
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            bar->setSliderPosition(bar->value() - bar->singleStep());
            break;
        case QAbstractSlider::SliderSingleStepSub:
            bar->setSliderPosition(bar->value() + bar->singleStep());
            break;
        case QAbstractSlider::SliderPageStepAdd:
            bar->setSliderPosition(bar->value() - bar->pageStep());
            break;
        case QAbstractSlider::SliderPageStepSub:
            bar->setSliderPosition(bar->value() + bar->pageStep());
            break;
        default:
            break;
        }
    });
}

class StarPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

Form1::Form1(Platform& platform, const QString& settingsFolder, QWidget* parent, const QString& fallbackFolder,
             PanelBuild panel)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Form1Controls>())
    , m_platform(platform)
    , m_settingsFolder(settingsFolder)
    , m_fallbackFolder(fallbackFolder)
{
    ui->setupWindow(this);
    m_starMask = new StarPasswordStyle;
    m_starMask->setParent(this);
    maskPasswordBoxes();

    // Every server the window talks to is a session of the watch, the one before the first Go too:
    // lines queued then go to the server that Go opens.
    m_replies = new Form1Replies(*this);
    m_watch = new ServerWatch(*m_replies, this);
    connect(m_watch, &ServerWatch::shownIsWatched, this, &Form1::joinWatched);
    showSession(m_watch->open());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    KeyStroke = new QTimer(this);
    KeyStroke->setObjectName(QStringLiteral("KeyStroke"));
    KeyStroke->setInterval(80);

    // The state line keeps room for two lines of the font the system gives it, inside its one-pixel
    // frame; with a taller font than the design's, it and the window grow downwards.
    const int stateLineHeight = std::max(ui->LinkState->height(), 2 * ui->LinkState->fontMetrics().lineSpacing() + 2);
    ui->LinkState->resize(ui->LinkState->width(), stateLineHeight);
    m_clientHeight = std::max(kDesignClientHeight / kTwipsPerPixel, ui->LinkState->y() + stateLineHeight + 2);

    setupShell();
    setupSettings();
    setupRecords();
    setupTeam();
    // The columns take exactly the widths they are given: the ID column is narrower than the style's
    // smallest section, and the IP column does not stretch to the list's edge.
    ui->ListView1->header()->setMinimumSectionSize(1);
    ui->ListView1->header()->setStretchLastSection(false);

    Form_Load();
    if (panel == PanelBuild::Now) {
        buildPanel();
    } else {
        // Their handlers are made with the panel: a press on one of the window's own buttons (by the
        // mouse, a key or an assistive tool) or a line typed into its command box makes it first,
        // so that the press or the line is not lost.
        for (QAbstractButton* button : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            connect(button, &QAbstractButton::pressed, this, &Form1::buildPanel);
        connect(ui->Text1, &QLineEdit::textEdited, this, &Form1::buildPanel);
        // A window that is not painted soon (shown on another desktop, say) still needs its panel:
        // the hotkeys, the watched servers and the saved values live there.
        QTimer::singleShot(kPanelAtTheLatestMs, this, [this] { buildPanel(); });
    }
}

void Form1::maskPasswordBoxes()
{
    // The password boxes show a "*" for every character, whatever the style's own mask is.
    for (QLineEdit* box : findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        if (box->echoMode() == QLineEdit::Password && box->style() != m_starMask)
            box->setStyle(m_starMask);
    }
}

void Form1::buildPanel()
{
    if (m_panelBuilt)
        return;
    m_panelBuilt = true;
    const QObjectList before = children();
    ui->setupPanel(this);
    // Made after the window was shown, the panel's controls are hidden until shown one by one.
    if (isVisible()) {
        for (QObject* child : children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (control && !before.contains(child) && !control->isWindow()
                && !control->testAttribute(Qt::WA_WState_ExplicitShowHide))
                control->show();
        }
    }
    // Tab goes from the panel's last box back to the window's own "send to all" box, as it always has.
    QWidget::setTabOrder(ui->SendToAllSay, ui->SendToAllRaw);
    maskPasswordBoxes();
    for (QScrollBar* bar : {ui->VScroll1, ui->VScroll2, ui->VScroll3, ui->VScroll4})
        raiseWithUpArrow(bar);
    ui->Queue->setModel(&queue());

    openRecords();
    setupLink();
    setupReplies();
    setupPlayers();
    setupActions();
    setupServerConfig();
    setupAutomation();
    setupAdditions();

    // In the order they were read, and after the handlers are connected, as when they are loaded
    // into controls that exist: a scroll bar's value still fills its box.
    applyPanelSettings();
    FillRotation(QStringLiteral("OBJ"));
    loadAdditions();

    // Without word of the window in front, the key poll runs all the time, as it must then.
    m_foregroundWatched = m_platform.watchForeground([this] { foregroundChanged(); });
    if (m_foregroundWatched)
        foregroundChanged();
    else if (!m_unloaded)
        KeyStroke->start();
    // The store is asked once the event loop runs, after the window has been shown.
    QTimer::singleShot(0, this, [this] { startPasswordReads(); });
}

bool Form1::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The folded window is on the screen: the panel is built in the next turn of the event loop.
    if (event->type() == QEvent::Paint && !m_panelBuilt && !m_panelQueued) {
        m_panelQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { buildPanel(); }, Qt::QueuedConnection);
    }
    return handled;
}

Form1::~Form1()
{
    delete m_watch;
    if (m_foregroundWatched)
        m_platform.watchForeground({});
}

void Form1::Form_Load()
{
    state().pingKickFlag = 0;
    LoadSettings();
    state().scriptIdleSeconds = 87;
    state().rotatorIndex = 0;
    state().rotatorSeconds = 1;
    setOuterWidth(kCompactOuterWidth);
    initPlayerListBackground();
    sizePlayerColumns();
    showLinkState();
}

void Form1::Form_Unload()
{
    if (m_unloaded)
        return;
    buildPanel();
    m_unloaded = true;
    SaveSettings();
}

void Form1::closeEvent(QCloseEvent* event)
{
    // What is saved is taken from the panel's controls too.
    buildPanel();
    // Quiet first: saving can wait for the credential store, and no tick, key poll or reply should
    // run underneath a window that is going away.
    Timer1->stop();
    KeyStroke->stop();
    m_watch->stopAll();
    // It goes with the main window, and a note typed there and not yet saved is saved as it closes.
    if (PlayerRecordsWindow* records = recordsWindow())
        records->close();
    if (QWidget* team = teamWindow())
        team->close();
    Form_Unload();
    event->accept();
}

void Form1::setOuterWidth(int twips)
{
    setFixedSize((twips - kBorderTwips) / kTwipsPerPixel, m_clientHeight);
}

void Form1::sizePlayerColumns()
{
    // Fractions of the list's width, less 30 units each, as the columns were first laid out.
    const double w = ui->ListView1->width() * kTwipsPerPixel;
    const double fractions[] = {0.075, 0.12, 0.3, 0.4};
    for (int c = 0; c < 4; ++c)
        ui->ListView1->setColumnWidth(c, int((w * fractions[c] - 30) / kTwipsPerPixel));
}

int Form1::outerWidth() const
{
    return width() * kTwipsPerPixel + kBorderTwips;
}

} // namespace keldrin
