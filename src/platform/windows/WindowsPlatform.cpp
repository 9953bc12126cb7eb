#include "WindowsCredentialStore.h"
#include "platform/CodePage.h"
#include "platform/Platform.h"

#include <windows.h>

namespace keldrin {

namespace {

// The title of a window through the ANSI calls: length first, then a buffer one longer.
QString GetWindowTitle(HWND window)
{
    if (!window)
        return {};
    const int n = GetWindowTextLengthA(window);
    if (n <= 0)
        return {};
    QByteArray buffer(n + 1, '\0');
    const int got = GetWindowTextA(window, buffer.data(), n + 1);
    return CodePage::toUnicode(buffer.left(qMax(0, got)));
}

class WindowsPlatform : public Platform
{
public:
    bool functionKeyState(int index) override
    {
        // Bit 15: down now; bit 0: pressed since the last query. Either counts.
        return GetAsyncKeyState(VK_F1 + index) != 0;
    }
    QString foregroundWindowTitle() override { return GetWindowTitle(GetForegroundWindow()); }
    bool hotkeysAvailable() const override { return true; }
    CredentialStore& credentials() override { return m_store; }

private:
    WindowsCredentialStore m_store;
};

} // namespace

std::unique_ptr<Platform> createNativePlatform()
{
    return std::make_unique<WindowsPlatform>();
}

} // namespace keldrin
