#include "common/busy.h"

static BusyPump busyPump;
// The window's thread: walks running elsewhere meanwhile must not pump.
static DWORD pumpThread;

void SetBusyPump(BusyPump pump)
{
    busyPump = pump;
    pumpThread = GetCurrentThreadId();
}

// Walks call KeepResponsive for every entry. A look at the message queue
// costs about a tenth of a file operation under Wine, so from there the pump
// runs at most this often, which is enough for painting.
constexpr DWORD kKeepResponsiveMs = 20;

void KeepResponsive()
{
    static DWORD lastPump;
    if (!busyPump || GetCurrentThreadId() != pumpThread || GetTickCount() - lastPump < kKeepResponsiveMs)
        return;
    lastPump = GetTickCount();
    busyPump();
}

DWORD WaitResponsive(const HANDLE *handles, DWORD count, DWORD timeoutMs)
{
    if (!busyPump)
        return WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        DWORD left = timeoutMs == INFINITE ? INFINITE : (elapsed >= timeoutMs ? 0 : timeoutMs - elapsed);
        DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, left, QS_ALLINPUT);
        if (r != WAIT_OBJECT_0 + count)
            return r;
        busyPump();
    }
}

void PauseResponsive(DWORD ms)
{
    // No handles: only the pump's messages end the wait early.
    if (!busyPump)
        Sleep(ms);
    else
        WaitResponsive(nullptr, 0, ms);
}
