// What the window does while Install runs on its thread: the pump that
// common/busy.h lets the installation call.
#pragma once

// Paints, answers the system and other programs, runs timers and hands
// posted commands to the dialog, whose state refuses them. Keyboard and mouse
// input is dropped: kept, it would act once Install ends, on whatever the
// window offers then (Enter on Exit, say).
void PumpWhileBusy();
