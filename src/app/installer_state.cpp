/*
 * Maps how start-up, an installation or a removal ended to the window's next state, and tells
 * which commands a state allows.
 */
#include "app/installer_state.h"

InstallerState StateAfterStartup(bool ready)
{
    return ready ? InstallerState::Ready : InstallerState::NotReady;
}

// RolledBack and Incomplete lead to Done, so Install stays grey after them.
InstallerState StateAfterInstall(InstallResult result)
{
    // The log asks the user to close Sibelius 6 and press the button again.
    return result == InstallResult::NothingChanged || result == InstallResult::FileInUse ? InstallerState::OfferedAgain
                                                                                          : InstallerState::Done;
}

InstallerState StateAfterRemoval(RemovalResult result)
{
    return result == RemovalResult::NothingChanged || result == RemovalResult::FileInUse ? InstallerState::OfferedAgain
                                                                                          : InstallerState::Done;
}

bool MayInstall(InstallerState state)
{
    // Installing is refused, so a click handled by the pump during OnInstall cannot start a second
    // run.
    return state == InstallerState::Ready || state == InstallerState::OfferedAgain;
}

bool IsIdle(InstallerState state)
{
    return state != InstallerState::Installing;
}
