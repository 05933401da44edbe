// What the installer writes in its log when an installation or a removal
// stops: the obstacle, and what an undo left out of place.
#pragma once
#include <windows.h>
#include "common/changes.h"
#include "install/obstacles.h"
#include "install/undo.h"

// Writes why a rollback or an undo left something out of place: a journal
// that cannot be trusted, or each thing not put back; then where the
// originals are kept, and whether rights were missing.
void ReportNotRestored(const UndoReport &report);

// What the user is told to do after an obstacle: nothing; press the
// window's button for the run again (Install's, the removal's or the update's), which
// without a window (/S) reads as starting setup.exe again; or start it again.
enum class Advice { None, PressInstall, PressRemove, PressUpdate, StartAgain };

// Says what stops the installation or the removal, in the user's terms, and
// the `advice` for it.
void ReportObstacle(const Obstacle &o, Advice advice = Advice::PressInstall);

// After a clean-up that could not finish: the first thing left (the work
// folder that could not become the backup), and why.
void ReportNotRenamed(const UndoReport &report);

// After a step failed: its cause, where the system's error for the change
// that failed tells one.
void ReportCauseOfFailure(const FailedChange &failure, Advice advice = Advice::PressInstall);

// Whether the change failed because another program holds its file.
bool FailedOnFileInUse(const FailedChange &failure);

// After a failure before the first change, when the work folder with what
// was built in it could not be removed: the first thing left, and why.
void ReportNotDiscarded(const UndoReport &report);
