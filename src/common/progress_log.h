// The progress log: the one transcript through which every check and every
// installation step reports. It holds the text itself and shows it through
// its sinks (the window, a log file, or both); without one, appends only
// change the text.
#pragma once
#include <windows.h>

// Receives the whole transcript after every append, as far as the log holds
// it; and each piece as it is appended, whole, however long the log grows,
// for a sink that keeps every line (the log file). The base does nothing.
class LogView {
public:
    virtual void Show(const WCHAR *) {}
    virtual void Add(const WCHAR *) {}

protected:
    ~LogView() = default;
};

// Outcomes that complete a step's header line.
constexpr const WCHAR StepOk[] = L"  ок!";
constexpr const WCHAR StepFailed[] = L"  ошибка!";

// 4095 characters of text and the terminator, what the window shows; what
// does not fit is dropped from the text, but still given to the sinks.
constexpr size_t kLogChars = 4096;

void BeginStep(const WCHAR *header);   // header only, no line break
void AppendLine(const WCHAR *text);    // text, then CR LF

const WCHAR *LogText();

// Up to kMaxLogViews sinks, each shown the text after every append in the
// order they were attached. False when all places are taken.
constexpr size_t kMaxLogViews = 2;
bool AttachLogView(LogView *view);
void DetachLogViews();

// The program never clears its log; tests start each case from an empty one.
void ResetLogForTesting();
