// Folders that only the account running the installer may open: the copy a
// removal hands over to runs from one, so that nobody else can replace the
// program or plant a DLL beside it between its copy and its start.
#pragma once
#include <windows.h>

// A security descriptor whose DACL gives this process's account full access
// and nobody else any, inherited by everything created below, and not
// inheriting from the folder above.
class AccountOnlySecurity {
public:
    // False, with the system's error, when the account cannot be read.
    bool Init();
    SECURITY_ATTRIBUTES *Attributes() { return &attributes_; }

private:
    union {
        TOKEN_USER user;
        BYTE bytes[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    } user_;
    union {
        ACL acl;
        BYTE bytes[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    } dacl_;
    SECURITY_DESCRIPTOR descriptor_;
    SECURITY_ATTRIBUTES attributes_;
};
