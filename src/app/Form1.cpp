// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "link/RconDatagram.h"
#include "link/RconLink.h"
#include "link/SendQueue.h"
#include "link/ServerWatch.h"
#include "platform/Platform.h"
#include "ui_Form1.h"

#include <QCloseEvent>
#include <algorithm>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTimer>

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

Form1::Form1(Platform& platform, const QString& settingsFolder, QWidget* parent, const QString& fallbackFolder)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::Form1>())
    , m_platform(platform)
    , m_settingsFolder(settingsFolder)
    , m_fallbackFolder(fallbackFolder)
{
    ui->setupUi(this);
    // The password boxes show a "*" for every character, whatever the style's own mask is.
    auto* starMask = new StarPasswordStyle;
    starMask->setParent(this);
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        if (box->echoMode() == QLineEdit::Password)
            box->setStyle(starMask);
    }
    for (QScrollBar* bar : {ui->VScroll1, ui->VScroll2, ui->VScroll3, ui->VScroll4})
        raiseWithUpArrow(bar);

    m_queue = new SendQueue(this);
    ui->Queue->setModel(m_queue);

    Winsock1 = new RconLink(this);
    Winsock1->setObjectName(QStringLiteral("Winsock1"));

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

    setupLink();
    setupReplies();
    setupPlayers();
    setupActions();
    setupServerConfig();
    setupAutomation();
    setupShell();
    setupSettings();
    setupAdditions();

    Form_Load();
    // Without word of the window in front, the key poll runs all the time, as it must then.
    m_foregroundWatched = m_platform.watchForeground([this] { foregroundChanged(); });
    if (m_foregroundWatched)
        foregroundChanged();
    else
        KeyStroke->start();
    // The store is asked once the event loop runs, after the window has been shown.
    QTimer::singleShot(0, this, [this] { startPasswordReads(); });
}

Form1::~Form1()
{
    delete m_watch;
    if (m_foregroundWatched)
        m_platform.watchForeground({});
}

void Form1::Form_Load()
{
    st.pingKickFlag = 0;
    LoadSettings();
    st.scriptIdleSeconds = 87;
    st.rotatorIndex = 0;
    st.rotatorSeconds = 1;
    setOuterWidth(kCompactOuterWidth);
    initPlayerListBackground();
    st.rconPrefix = rconPrefix();
    sizePlayerColumns();
    FillRotation(QStringLiteral("OBJ"));
    loadAdditions();
}

void Form1::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    SaveSettings();
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Quiet first: saving can wait for the credential store, and no tick, key poll or reply should
    // run underneath a window that is going away.
    Timer1->stop();
    KeyStroke->stop();
    Winsock1->close();
    m_watch->stopAll();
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
