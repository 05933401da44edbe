// Who may open and change the folders the program creates for itself, and
// whether others could have changed one before the program runs from it.
//
// The copy a removal hands over to runs from a folder only the running account
// may open, so that nobody else can replace the program or plant a DLL beside
// it between its copy and its start. The translation's backup, inside the
// Sibelius folder, holds the copy of setup.exe that "Programs and Features"
// starts, possibly elevated: only the system, the administrators and the
// account that installed may change it.
#pragma once
#include <windows.h>

// Room for a token's user and its SID.
union TokenAccount {
    TOKEN_USER user;
    BYTE bytes[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
};

// A well-known account and what a folder's DACL lets it do.
struct WellKnownGrant;

// A security descriptor for new folders: its DACL gives this process's account
// full access, each grant its rights, nobody else any; every entry is inherited
// by the files and folders created below, and the DACL is protected, so the
// folder above passes nothing on.
class FolderSecurity {
public:
    static const int kMaxGrants = 3;

    SECURITY_ATTRIBUTES *Attributes() { return &attributes_; }

protected:
    // False, with the system's error, when the account cannot be read.
    bool Build(const WellKnownGrant *grants, int count);

private:
    TokenAccount account_;
    union {
        ACL acl;
        BYTE bytes[sizeof(ACL) + (kMaxGrants + 1) * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE)];
    } dacl_;
    SECURITY_DESCRIPTOR descriptor_;
    SECURITY_ATTRIBUTES attributes_;
};

// Full access for this process's account and nobody else any.
class AccountOnlySecurity : public FolderSecurity {
public:
    // False, with the system's error, when the account cannot be read.
    bool Init() { return Build(nullptr, 0); }
};

// The backup's: full access for the system, the administrators and this
// process's account; reading and running for the other users, who may start
// the removal from it (which then asks for elevation).
class BackupSecurity : public FolderSecurity {
public:
    // False, with the system's error, when the account cannot be read.
    bool Init();
};

// Whether `sd` lets an account other than the system, the administrators,
// TrustedInstaller, the descriptor's owner or `self` change the object or
// what is in it. A descriptor without a DACL, or with a NULL one, lets
// everyone.
bool OthersMayWrite(PSECURITY_DESCRIPTOR sd, PSID self);

// Whether this process runs with an administrator's full rights, in
// `elevated`. False where Windows knows no elevation (XP, where an
// administrator always has them and nobody can be asked for them).
bool ReadElevation(bool *elevated);

// OthersMayWrite for the file or folder at `path`, with this process's
// account as `self`, the answer in `*others`. False, with the system's error,
// when the owner or the DACL cannot be read.
bool ReadOthersMayWrite(const WCHAR *path, bool *others);

// The account this process runs as, as DOMAIN\user ("NT AUTHORITY\SYSTEM"
// for a deployment agent's service), for the log. False when the system
// cannot name it.
constexpr DWORD kAccountNameChars = 2 * 256 + 2;
bool ReadAccountName(WCHAR (&name)[kAccountNameChars]);
