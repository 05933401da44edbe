#include "common/progress_log.h"

static WCHAR logText[kLogChars];
static size_t logLength;
static LogView *logViews[kMaxLogViews];

// Each piece goes whole to the sinks, then into the text cut to the room that
// is left, so a nearly full text can lose the end of a line or its line
// break, but never overruns.
static void AppendPiece(const WCHAR *piece)
{
    for (LogView *view : logViews) {
        if (view)
            view->Add(piece);
    }
    while (*piece && logLength < kLogChars - 1)
        logText[logLength++] = *piece++;
    logText[logLength] = 0;
}

static void Refresh()
{
    for (LogView *view : logViews) {
        if (view)
            view->Show(logText);
    }
}

void BeginStep(const WCHAR *header)
{
    AppendPiece(header);
    Refresh();
}

void AppendLine(const WCHAR *text)
{
    AppendPiece(text);
    AppendPiece(L"\r\n");
    Refresh();
}

const WCHAR *LogText()
{
    return logText;
}

bool AttachLogView(LogView *view)
{
    for (LogView *&place : logViews) {
        if (!place) {
            place = view;
            return true;
        }
    }
    return false;
}

void DetachLogViews()
{
    for (LogView *&place : logViews)
        place = nullptr;
}

void ResetLogForTesting()
{
    logLength = 0;
    logText[0] = 0;
}
