#include "Form1.h"

#include "link/RconLink.h"
#include "link/SendQueue.h"
#include "platform/CodePage.h"
#include "ui_Form1.h"

namespace keldrin {

void Form1::setupReplies()
{
    connect(Winsock1, &RconLink::datagramReceived, this, [this](const QByteArray& d) { Winsock1_DataArrival(d); });
}

void Form1::Winsock1_DataArrival(const QByteArray& datagram)
{
    RemoveFirst();
    // Until the reply handling is complete, a reply is only shown.
    st.replyText = CodePage::toUnicode(datagram);
    ui->Main->appendPlainText(st.replyText);
}

} // namespace keldrin
