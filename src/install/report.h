// What the installer writes in its log when an installation or a removal
// stops: the obstacle, and what an undo left out of place.
#pragma once
#include <windows.h>
#include "common/changes.h"
#include "install/obstacles.h"
#include "install/transaction.h"

// Writes why a rollback or an undo left something out of place: a journal
// that cannot be trusted, or each thing not put back; then where the
// originals are kept, and whether rights were missing.
void ReportNotRestored(const UndoReport &report);

// Says what stops the installation, in the user's terms, and with `advice`
// what the user can do about it.
void ReportObstacle(const Obstacle &o, bool advice = true);

// After a clean-up that could not finish: the first thing left (the work
// folder that could not become the backup), and why.
void ReportNotRemoved(const UndoReport &report);

// After a step failed: its cause, where the system's error for the change
// that failed tells one.
void ReportCauseOfFailure(const FailedChange &failure);
