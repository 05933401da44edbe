// What runs once the window is visible: package location, About text and the
// four checks, stopping at the first one that fails.
#pragma once

bool RunStartup();   // true when installation may proceed
void FormatAboutText();
