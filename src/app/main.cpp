#include "Form1.h"
#include "platform/Platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("keldrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Keldrin"));
    QApplication::setApplicationVersion(QStringLiteral("3.2"));
    QApplication::setOrganizationName(QStringLiteral("Tolvane"));

    const auto platform = keldrin::createNativePlatform();
    keldrin::Form1 window(*platform);
    window.show();
    return app.exec();
}
