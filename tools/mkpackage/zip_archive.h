// A folder as one zip archive, written with minizip from Debian's zlib.
#pragma once
#include <string>

// Writes `folder` with everything below it, empty folders included, to a new
// zip archive at `zipPath`, under one top folder named `topName`. Entry names
// use forward slashes and are stored as UTF-8 with the archive's UTF-8 flag
// set, so that Cyrillic names survive. On failure `message` says why and a
// partly written archive may be left at `zipPath`.
bool WriteFolderZip(const std::wstring &folder, const std::wstring &topName, const std::wstring &zipPath,
                    std::wstring *message);
