#include "common/progress_log.h"

static WCHAR logText[kLogChars];
static size_t logLength;
static LogView *logView;

// Each piece is cut to the room that is left, so a nearly full log can lose
// the end of a line or its line break, but never overruns.
static void AppendPiece(const WCHAR *piece)
{
    while (*piece && logLength < kLogChars - 1)
        logText[logLength++] = *piece++;
    logText[logLength] = 0;
}

static void Refresh()
{
    if (logView)
        logView->Show(logText);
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

void AttachLogView(LogView *view)
{
    logView = view;
}

void ResetLogForTesting()
{
    logLength = 0;
    logText[0] = 0;
}
