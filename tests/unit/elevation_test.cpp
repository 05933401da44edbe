// Whether a removal starts itself again with an administrator's rights. Wine
// has no UAC, so the decision is shown here; README tells what a user sees.
#include <gtest/gtest.h>
#include "app/elevation.h"

TEST(DecideRights, OnlyAWindowedRemovalLackingRightsAsksOnce)
{
    struct Case {
        const char *name;
        RightsFacts facts;  // removal, silent, askedOnce, rightsMissing, canElevate
        RightsStep step;
    };
    const Case cases[] = {
        {"removal without rights, with the window: elevated", {true, false, false, true, true}, RightsStep::Elevate},
        {"removal with the rights it needs", {true, false, false, false, true}, RightsStep::Go},
        {"/S: never a prompt, the rights are reported", {true, true, false, true, true}, RightsStep::Go},
        {"the elevated copy still without rights: reported, not asked again", {true, false, true, true, true},
         RightsStep::Go},
        {"no elevation to ask for (XP, or elevated already)", {true, false, false, true, false}, RightsStep::Go},
        {"Install keeps the rights of whoever starts it", {false, false, false, true, true}, RightsStep::Go},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.step, DecideRights(c.facts)) << c.name;
}
