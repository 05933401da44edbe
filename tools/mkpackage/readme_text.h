// The text of README.txt, which mkpackage puts beside setup.exe.
#pragma once

// Lines end in "\n"; mkpackage fills in the names in braces and writes the
// text as UTF-8 with a byte-order mark and CR LF line ends, for Notepad.
extern const wchar_t kReadmeText[];
