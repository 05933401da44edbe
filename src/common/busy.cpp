#include "common/busy.h"

static BusyPump busyPump;
static SideWork sideWork;
static void *sideContext;
static bool inSideWork;
// The thread that does the work, the window's: walks running elsewhere
// meanwhile must neither pump nor start the side work.
static DWORD workThread;

void SetBusyPump(BusyPump pump)
{
    busyPump = pump;
    workThread = GetCurrentThreadId();
}

void SetSideWork(SideWork work, void *context)
{
    sideWork = work;
    sideContext = context;
    workThread = GetCurrentThreadId();
}

// Walks call KeepResponsive for every entry. A look at the message queue
// costs about a tenth of a file operation under Wine, so from there the pump
// runs at most this often, which is enough for painting.
constexpr DWORD kKeepResponsiveMs = 20;

void KeepResponsive()
{
    static DWORD lastPump;
    bool side = sideWork && !inSideWork;
    if ((!busyPump && !side) || GetCurrentThreadId() != workThread || GetTickCount() - lastPump < kKeepResponsiveMs)
        return;
    lastPump = GetTickCount();
    if (side) {
        inSideWork = true;
        sideWork(sideContext);
        inSideWork = false;
    }
    if (busyPump)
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
