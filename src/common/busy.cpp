#include "common/busy.h"

static BusyPump busyPump;

void SetBusyPump(BusyPump pump)
{
    busyPump = pump;
}

void KeepResponsive()
{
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
