// The transcript in a file (/LOG=PATH): UTF-8 with a byte-order mark, written
// at every append, so that a run that is ended leaves the log up to there.
#pragma once
#include <windows.h>
#include "common/handles.h"
#include "common/progress_log.h"

class FileLogView : public LogView {
public:
    // Creates the file, or empties one that exists, and writes the mark.
    bool Open(const WCHAR *path);
    // Writes what the text has gained since the last call.
    void Show(const WCHAR *text) override;

private:
    ObjectHandle file_;
    size_t written_ = 0;   // characters of the text already in the file
};
