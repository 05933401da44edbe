/*
 * Pins the installer's state rules as tables: which state the start-up checks and each install
 * result lead to, and what each state then permits. A result ending in Done closes Install; one
 * ending in OfferedAgain leaves it open.
 */
#include <gtest/gtest.h>
#include "app/installer_state.h"

TEST(InstallerState, InstallRunsOnlyAfterPassedChecksAndNeverTwiceOverAChange)
{
    EXPECT_EQ(InstallerState::Ready, StateAfterStartup(true));
    EXPECT_EQ(InstallerState::NotReady, StateAfterStartup(false));

    // RolledBack and Incomplete end in Done just as Installed does, so none of the three can be
    // followed by another install.
    struct After {
        InstallResult result;
        InstallerState state;
    } afterInstall[] = {
        {InstallResult::Installed, InstallerState::Done},
        {InstallResult::NothingChanged, InstallerState::OfferedAgain},
        // The log asks for Install to be pressed again once Sibelius is closed.
        {InstallResult::FileInUse, InstallerState::OfferedAgain},
        {InstallResult::RolledBack, InstallerState::Done},
        {InstallResult::Incomplete, InstallerState::Done},
    };
    // EXPECT_EQ does not stop the loop, so the streamed number tells which row failed.
    for (const After &a : afterInstall)
        EXPECT_EQ(a.state, StateAfterInstall(a.result)) << static_cast<int>(a.result);

    // The two answers differ: NotReady and Done are idle yet refuse Install, while Installing is
    // neither, which keeps a second run from starting during the first.
    struct Offers {
        InstallerState state;
        bool install, idle;
    } offers[] = {
        {InstallerState::NotReady, false, true},
        {InstallerState::Ready, true, true},
        {InstallerState::Installing, false, false},
        {InstallerState::OfferedAgain, true, true},
        {InstallerState::Done, false, true},
    };
    for (const Offers &o : offers) {
        EXPECT_EQ(o.install, MayInstall(o.state)) << static_cast<int>(o.state);
        EXPECT_EQ(o.idle, IsIdle(o.state)) << static_cast<int>(o.state);
    }
}
