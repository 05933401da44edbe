// What the next start does with an installation cut short: undone when it
// ended before its commit, its clean-up finished when it ended after.
#pragma once
#include <windows.h>
#include "common/changes.h"
#include "install/journal.h"
#include "install/undo.h"

// An installation that the installer did not see to its end: found in the
// target folder at start-up, its journal held until it is undone or cleaned up.
class UnfinishedInstall {
public:
    UnfinishedInstall();
    ~UnfinishedInstall();
    UnfinishedInstall(const UnfinishedInstall &) = delete;
    UnfinishedInstall &operator=(const UnfinishedInstall &) = delete;

    enum Kind {
        None,       // no work folder: nothing to do
        Changes,    // ended before its commit, or its journal cannot be trusted: to be undone
        CleanUp,    // ended after its commit: its work folder to become the backup
    };
    // Looks at the target folder and reads the journal, if there is one.
    Kind Find();

    // Undoes what the journal lists and is not undone yet, or finishes the
    // clean-up, renaming the work folder to the backup. On failure Report()
    // tells what is left and where.
    bool Undo();
    bool FinishCleanUp();
    const UndoReport &Report() const { return report_; }

private:
    FailedChange lastFailure_;
    ChangeFailures failures_{&lastFailure_};
    UndoReport report_;
    Journal journal_;
    // The journal was read; otherwise there was none, in an empty work
    // folder or not, or it could not be opened (error_).
    bool read_ = false, empty_ = false;
    DWORD error_ = 0;
};
