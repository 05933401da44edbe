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
    if (ComposePath(line, MSG_KEPT_FOLDER(L"%s"), report.keptFolder))
        AppendLine(line);
    if (report.error == ERROR_ACCESS_DENIED)
        AppendLine(kRunAsAdministrator);
}

void ReportObstacle(const Obstacle &o, bool advice)
{
    WCHAR line[kWalkPathChars + 96];
    switch (o.kind) {
    case Obstacle::InUse:
    case Obstacle::FolderInUse:
        if (ComposePath(line, o.kind == Obstacle::InUse ? MSG_FILE_BUSY(L"%s") : MSG_FOLDER_BUSY(L"%s"), o.path))
            AppendLine(line);
        if (advice)
            AppendLine(MSG_CLOSE_SIBELIUS);
        break;
    case Obstacle::ReadOnly:
        if (ComposePath(line, MSG_READ_ONLY(L"%s"), o.path))
            AppendLine(line);
        if (advice)
            AppendLine(MSG_CLEAR_READ_ONLY);
        break;
    case Obstacle::NoRights:
    case Obstacle::NoKeyRights:
        if (ComposePath(line, o.kind == Obstacle::NoRights ? MSG_NO_WRITE_RIGHTS(L"%s") : MSG_NO_KEY_RIGHTS(L"%s"),
                        o.path))
            AppendLine(line);
        if (advice)
            AppendLine(kRunAsAdministrator);
        break;
    case Obstacle::NoSpace: {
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
        if (advice)
            AppendLine(MSG_MOVE_IT_AWAY);
        break;
    case Obstacle::None:
        break;
    }
}

void ReportNotRemoved(const UndoReport &report)
{
    WCHAR line[kWalkPathChars + 64];
    const WCHAR *below = PathBelow(report.notRemoved, TargetDir);
    if (ComposePath(line, MSG_NOT_RENAMED(L"%s"), below ? below : report.notRemoved))
        AppendLine(line);
    Obstacle o;
    if (ObstacleFromError(report.error, report.notRemoved, &o))
        ReportObstacle(o, false);
}

void ReportCauseOfFailure(const FailedChange &failure)
{
    Obstacle o;
    if (!ObstacleFromError(failure.error, failure.path, &o))
        return;
    InstallWrites writes;
    if (o.kind == Obstacle::NoSpace && MeasureInstallWrites(&writes))
        o.neededMb = NeededMb(writes.target);
    ReportObstacle(o);
}
