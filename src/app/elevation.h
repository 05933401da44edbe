// A removal started without the rights it needs, as "Programs and Features"
// starts the uninstall command for a user with UAC (the program's manifest
// asks for no elevation, so that installing keeps the rights of whoever
// starts it). Such a removal starts itself again, elevated, and ends with
// that copy's code.
#pragma once
#include <windows.h>
#include "app/command_line.h"

// What decides it.
struct RightsFacts {
    bool removal;        // /UNINSTALL
    bool silent;         // /S: nothing may ask the user anything
    bool askedOnce;      // this copy is the one started elevated already
    bool rightsMissing;  // the Sibelius folder, the backup or the entry may not be changed
    bool canElevate;     // Windows knows elevation (Vista and later) and this copy is not elevated
};

enum class RightsStep {
    Go,       // run as started: with the rights, or to report that they are missing
    Elevate,  // start again with an administrator's rights
};

RightsStep DecideRights(const RightsFacts &facts);

// Before anything else of a removal (the Sibelius folder known in
// `options.target` when started from the backup, or from the registry):
// decides, and where it takes elevation starts this program again with
// "runas" and the same options, and waits for it. True, with the code to end
// with in `code`, when the elevated copy ran or the user declined (then the
// log says so, and the code is ExitCannotRemove); false when this copy goes
// on as it is.
bool RunElevatedIfNeeded(const Options &options, ExitCode *code);
