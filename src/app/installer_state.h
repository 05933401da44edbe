// What the window offers at each point of its life. The commands obey the
// state, whatever sends them (a button, a key, a message from another
// program), and the buttons show it.
#pragma once
#include "install/install.h"
#include "install/removal.h"

enum class InstallerState {
    NotReady,      // a start-up check failed: nothing can be installed
    Ready,         // the start-up checks passed; Install not yet run
    Installing,    // Install (or the removal) runs; the window takes no commands
    OfferedAgain,  // it failed before changing anything and may be tried again
    Done,          // it ran and changed the target, for better or worse
};

InstallerState StateAfterStartup(bool ready);
InstallerState StateAfterInstall(InstallResult result);
InstallerState StateAfterRemoval(RemovalResult result);

bool MayInstall(InstallerState state);
// Not installing: Exit, Esc, the caption's close button and About act only then.
bool IsIdle(InstallerState state);
