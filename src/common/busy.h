// Long work on the user-interface thread (Install's tree walks and its waits
// for the decoders) must not stop the window from painting and answering the
// system, or Windows marks it "not responding". The work calls these; the
// application installs the pump that handles what may be handled meanwhile.
#pragma once
#include <windows.h>

// Handles the messages that may be handled while work runs; returns at once
// when there are none. Without a pump installed, the work only waits.
using BusyPump = void (*)();
void SetBusyPump(BusyPump pump);   // from the window's thread; nullptr removes it

// Work that goes on beside a long step: Install's decoders, started again as
// they end while the step walks its trees. It runs from KeepResponsive, never
// inside itself; nullptr removes it. Set from the thread that set the pump.
using SideWork = void (*)(void *context);
void SetSideWork(SideWork work, void *context);

// Lets the pump and the side work run; called between files by long walks.
// Only on the thread that installed them: elsewhere it does nothing.
void KeepResponsive();

// Waits until one of `handles` is signalled or `timeoutMs` passes, running the
// pump whenever messages arrive. Returns what WaitForMultipleObjects would:
// WAIT_OBJECT_0 + i, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitResponsive(const HANDLE *handles, DWORD count, DWORD timeoutMs);

// Lets `ms` pass, running the pump meanwhile like WaitResponsive.
void PauseResponsive(DWORD ms);
