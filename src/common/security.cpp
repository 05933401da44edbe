#include "common/security.h"
#include "common/handles.h"
#include "common/paths.h"

// A SID laid out as Windows stores one, with room for the longest of those
// below. The program names these accounts itself rather than asking the
// system: TrustedInstaller has no well-known type on Windows XP, and a
// constant needs no freeing.
struct FixedSid {
    BYTE revision;
    BYTE subAuthorityCount;
    SID_IDENTIFIER_AUTHORITY authority;
    DWORD subAuthority[6];

    PSID Get() const { return const_cast<FixedSid *>(this); }
};

static const FixedSid kLocalSystem = {SID_REVISION, 1, SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID}};
static const FixedSid kAdministrators = {SID_REVISION, 2, SECURITY_NT_AUTHORITY,
                                         {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}};
static const FixedSid kUsers = {SID_REVISION, 2, SECURITY_NT_AUTHORITY,
                                {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}};
// NT SERVICE\TrustedInstaller, which owns and services Windows' own files.
static const FixedSid kTrustedInstaller = {
    SID_REVISION, 6, SECURITY_NT_AUTHORITY,
    {SECURITY_SERVICE_ID_BASE_RID, 956008885, 3418522649, 1831038044, 1853292631, 2271478464}};

struct WellKnownGrant {
    const FixedSid *account;
    ACCESS_MASK rights;
};

static bool ReadAccount(TokenAccount *account)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    ObjectHandle owned(token);
    DWORD bytes = 0;
    return GetTokenInformation(token, TokenUser, account, sizeof(*account), &bytes);
}

bool FolderSecurity::Build(const WellKnownGrant *grants, int count)
{
    const BYTE inherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    if (count > kMaxGrants) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!ReadAccount(&account_) || !InitializeAcl(&dacl_.acl, sizeof(dacl_), ACL_REVISION) ||
        !AddAccessAllowedAceEx(&dacl_.acl, ACL_REVISION, inherited, GENERIC_ALL, account_.user.User.Sid))
        return false;
    for (int i = 0; i < count; i++) {
        if (!AddAccessAllowedAceEx(&dacl_.acl, ACL_REVISION, inherited, grants[i].rights, grants[i].account->Get()))
            return false;
    }
    if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, &dacl_.acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return false;
    attributes_ = {sizeof(attributes_), &descriptor_, FALSE};
    return true;
}

bool BackupSecurity::Init()
{
    static const WellKnownGrant kGrants[] = {
        {&kLocalSystem, GENERIC_ALL},
        {&kAdministrators, GENERIC_ALL},
        {&kUsers, GENERIC_READ | GENERIC_EXECUTE},
    };
    return Build(kGrants, sizeof(kGrants) / sizeof(kGrants[0]));
}

// Rights that let an account change a file or folder, or what a folder holds:
// its data, attributes, entries, DACL or owner. An ACE may carry the generic
// rights or MAXIMUM_ALLOWED, which stand for all of these.
static const ACCESS_MASK kWriteRights = GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_WRITE_DATA |
                                        FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                        FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;

// Accounts that could change the object anyway: the system and its
// administrators; the owner, who may rewrite the DACL at will; the account
// that asks.
static bool IsTrusted(PSID sid, PSID owner, PSID self)
{
    return EqualSid(sid, kLocalSystem.Get()) || EqualSid(sid, kAdministrators.Get()) ||
           EqualSid(sid, kTrustedInstaller.Get()) || (owner && EqualSid(sid, owner)) ||
           (self && EqualSid(sid, self));
}

static bool IsDenyType(BYTE type)
{
    return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
           type == ACCESS_DENIED_CALLBACK_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

// Deny entries are passed over: one ordered after the allow it should
// restrict takes nothing away, and weighing the order is not worth the risk of
// a mistake. Entries that are neither a deny nor a plain allow (object entries,
// whose SID follows optional GUIDs; callback entries, with conditions the
// program cannot evaluate; types newer than the program) count as letting
// others in: Windows does not put them on files by itself, so a refusal on
// their account is rare, where reading them wrongly could let a planted
// program run elevated. An unreadable descriptor counts as letting others in
// as well.
bool OthersMayWrite(PSECURITY_DESCRIPTOR sd, PSID self)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || !dacl)
        return true;
    for (DWORD i = 0; i < dacl->AceCount; i++) {
        ACE_HEADER *header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void **>(&header)))
            return true;
        // Inherit-only entries are for what is created below, not this object.
        if ((header->AceFlags & INHERIT_ONLY_ACE) || IsDenyType(header->AceType))
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return true;
        ACCESS_ALLOWED_ACE *ace = reinterpret_cast<ACCESS_ALLOWED_ACE *>(header);
        if ((ace->Mask & kWriteRights) && !IsTrusted(&ace->SidStart, owner, self))
            return true;
    }
    return false;
}

bool ReadOthersMayWrite(const WCHAR *path, bool *others)
{
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // The first call, with no room, only measures.
    DWORD bytes = 0;
    if (!GetFileSecurityW(path, parts, nullptr, 0, &bytes) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    HeapBlock descriptor(bytes);
    if (!descriptor.Get()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    TokenAccount account;
    if (!GetFileSecurityW(path, parts, descriptor.Get(), bytes, &bytes) || !ReadAccount(&account))
        return false;
    *others = OthersMayWrite(descriptor.Get(), account.user.User.Sid);
    return true;
}

bool ReadElevation(bool *elevated)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    ObjectHandle owned(token);
    TOKEN_ELEVATION elevation = {};
    DWORD bytes = 0;
    if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &bytes))
        return false;
    *elevated = elevation.TokenIsElevated != 0;
    return true;
}

bool ReadAccountName(WCHAR (&name)[kAccountNameChars])
{
    TokenAccount account;
    WCHAR user[256], domain[256];
    DWORD userChars = COUNTOF(user), domainChars = COUNTOF(domain);
    SID_NAME_USE use;
    if (!ReadAccount(&account) ||
        !LookupAccountSidW(nullptr, account.user.User.Sid, user, &userChars, domain, &domainChars, &use))
        return false;
    wsprintfW(name, domain[0] ? L"%s\\%s" : L"%s%s", domain, user);
    return true;
}
