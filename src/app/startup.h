// What runs once the window is visible: package location, About text and the
// four checks, stopping at the first one that fails.
#pragma once

// The program's own version (the About text and the installation marker).
constexpr unsigned kInstallerVersion[3] = {2, 0, 4};

bool RunStartup();   // true when installation may proceed
void FormatAboutText();
