#include "app/installer_state.h"

InstallerState StateAfterStartup(bool ready)
{
    return ready ? InstallerState::Ready : InstallerState::NotReady;
}

InstallerState StateAfterInstall(InstallResult result)
{
    return result == InstallResult::NothingChanged ? InstallerState::OfferedAgain : InstallerState::Done;
}

InstallerState StateAfterRemoval(RemovalResult result)
{
    return result == RemovalResult::NothingChanged ? InstallerState::OfferedAgain : InstallerState::Done;
}

bool MayInstall(InstallerState state)
{
    return state == InstallerState::Ready || state == InstallerState::OfferedAgain;
}

bool IsIdle(InstallerState state)
{
    return state != InstallerState::Installing;
}
