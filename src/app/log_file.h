// The transcript in a file (/LOG=PATH): UTF-8 with a byte-order mark, a
// header that tells a deployment's administrator where and how the run was
// made, every line of the transcript, written as it is appended, however long
// it grows, and the exit code at the end. A run that is ended leaves the log
// up to there.
#pragma once
#include <windows.h>
#include "common/handles.h"
#include "common/progress_log.h"

class FileLogView : public LogView {
public:
    // Creates the file, or empties one that exists, and writes the mark.
    bool Open(const WCHAR *path);
    // The header, before the transcript: the date and time, the installer's
    // version, this process's command line, its account, the computer, the
    // Windows version, and `targetFolder`, the Sibelius 6 folder as far as it
    // is known before the start-up (empty: not found); then an empty line.
    void WriteHeader(const WCHAR *targetFolder);
    // The last line, with the code the process ends with. Nothing when the
    // file is not open.
    void End(int code);
    // Writes each piece of the transcript as it comes.
    void Add(const WCHAR *piece) override;

private:
    void WriteLine(const WCHAR *label, const WCHAR *value);
    ObjectHandle file_;
};
