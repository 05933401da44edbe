#include "app/busy_pump.h"
#include <windows.h>

namespace {

bool IsUserInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) ||
           (message >= WM_NCMOUSEHOVER && message <= WM_MOUSELEAVE) || message == WM_INPUT;
}

} // namespace

void PumpWhileBusy()
{
    // Sent messages (WM_GETTEXT from another program, activation, the
    // system's own) are handled inside PeekMessageW itself; WM_PAINT comes
    // out of it once nothing else is queued.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // For the main loop, once Install has ended.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (!IsUserInput(msg.message))
            DispatchMessageW(&msg);
    }
}
