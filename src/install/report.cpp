#include "install/report.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/progress_log.h"
#include "common/state.h"

namespace {

constexpr WCHAR kRunAsAdministrator[] = MSG_RUN_AS_ADMIN;

} // namespace

void ReportNotRestored(const UndoReport &report)
{
    if (report.journalDamaged)
        AppendLine(MSG_JOURNAL_DAMAGED);
    WCHAR line[kWalkPathChars + 64];
    for (size_t i = 0; report.NotRestored(i); i++) {
        if (ComposePath(line, MSG_NOT_RESTORED(L"%s"), report.NotRestored(i)))
            AppendLine(line);
    }
    // Only the first names are kept; the rest are counted, never left out
    // without a word.
    if (report.notRestoredCount > UndoReport::kNames) {
        // The test above keeps this subtraction from going below zero: with kNames + 3 changes
        // noted, the line says 3.
        wsprintfW(line, MSG_NOT_RESTORED_MORE(L"%u"), static_cast<unsigned>(report.notRestoredCount - UndoReport::kNames));
        AppendLine(line);
    }
    if (ComposePath(line, MSG_KEPT_FOLDER(L"%s"), report.keptFolder))
        AppendLine(line);
    // Removal::ReportCause passes over NoRights because this line has already told the user what
    // to do.
    if (report.error == ERROR_ACCESS_DENIED)
        AppendLine(kRunAsAdministrator);
}

// What to do about a file in use. Without a window there is no button to
// press: the run is started again.
static void AdviseClosing(Advice advice)
{
    if (advice == Advice::None)
        return;
    if (!MainDialog || advice == Advice::StartAgain)
        AppendLine(MSG_CLOSE_SIBELIUS_RERUN);
    else
        AppendLine(advice == Advice::PressRemove   ? MSG_CLOSE_SIBELIUS(MSG_REMOVE_BUTTON)
                   : advice == Advice::PressUpdate ? MSG_CLOSE_SIBELIUS(MSG_UPDATE_BUTTON)
                                                   : MSG_CLOSE_SIBELIUS(MSG_INSTALL_BUTTON));
}

void ReportObstacle(const Obstacle &o, Advice advice)
{
    WCHAR line[kWalkPathChars + 96];
    bool advise = advice != Advice::None;
    switch (o.kind) {
    case Obstacle::InUse:
    case Obstacle::FolderInUse:
        if (ComposePath(line, o.kind == Obstacle::InUse ? MSG_FILE_BUSY(L"%s") : MSG_FOLDER_BUSY(L"%s"), o.path))
            AppendLine(line);
        AdviseClosing(advice);
        break;
    case Obstacle::ReadOnly:
        if (ComposePath(line, MSG_READ_ONLY(L"%s"), o.path))
            AppendLine(line);
        if (advise)
            AppendLine(MSG_CLEAR_READ_ONLY);
        break;
    case Obstacle::NoRights:
    case Obstacle::NoKeyRights:
        if (ComposePath(line, o.kind == Obstacle::NoRights ? MSG_NO_WRITE_RIGHTS(L"%s") : MSG_NO_KEY_RIGHTS(L"%s"),
                        o.path))
            AppendLine(line);
        if (advise)
            AppendLine(kRunAsAdministrator);
        break;
    case Obstacle::NoSpace: {
        // The largest 64-bit number has 20 digits, so 24 characters hold it with its terminator.
        WCHAR needed[24], available[24];
        wsprintfW(needed, L"%I64u", o.neededMb);
        wsprintfW(available, L"%I64u", o.freeMb);
        if (ComposePath(line, MSG_NO_ROOM(L"%s", L"%s", L"%s"), o.drive, needed,
                        available))
            AppendLine(line);
        break;
    }
    case Obstacle::Replaced:
    case Obstacle::TooLongAside:
        if (ComposePath(line, o.kind == Obstacle::Replaced ? MSG_ENTRY_REPLACED(L"%s") : MSG_ASIDE_TOO_LONG(L"%s"),
                        o.path))
            AppendLine(line);
        if (advise)
            AppendLine(MSG_MOVE_IT_AWAY);
        break;
    case Obstacle::None:
        break;
    }
}

void ReportNotRenamed(const UndoReport &report)
{
    WCHAR line[kWalkPathChars + 64];
    const WCHAR *below = PathBelow(report.firstLeft, TargetDir);
    if (ComposePath(line, MSG_NOT_RENAMED(L"%s"), below ? below : report.firstLeft))
        AppendLine(line);
    Obstacle o;
    if (ObstacleFromError(report.error, report.firstLeft, &o))
        ReportObstacle(o, Advice::None);
}

void ReportCauseOfFailure(const FailedChange &failure, Advice advice)
{
    Obstacle o;
    if (!ObstacleFromError(failure.error, failure.path, &o))
        return;
    InstallWrites writes;
    // Only a full disk is worth measuring for. If the measuring fails, neededMb stays as
    // ObstacleFromError left it.
    if (o.kind == Obstacle::NoSpace && MeasureInstallWrites(&writes))
        o.neededMb = NeededMb(writes.target);
    ReportObstacle(o, advice);
}

bool FailedOnFileInUse(const FailedChange &failure)
{
    Obstacle o;
    // An error that maps to no obstacle counts as not in use; RunRemoval then returns
    // NothingChanged rather than FileInUse.
    return ObstacleFromError(failure.error, failure.path, &o) && o.InUseByAnother();
}

void ReportNotDiscarded(const UndoReport &report)
{
    WCHAR line[kWalkPathChars + 64];
    if (ComposePath(line, MSG_WORK_NOT_REMOVED(L"%s"), report.keptFolder))
        AppendLine(line);
    Obstacle o;
    if (report.firstLeft[0] && ObstacleFromError(report.error, report.firstLeft, &o))
        ReportObstacle(o, Advice::None);
}
