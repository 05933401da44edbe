// The folders the program creates for itself get these descriptors; Wine does
// not keep a file's DACL, so the descriptors are checked as the program builds
// them. The test for others' write access takes descriptors written in SDDL,
// each an ACL a file could carry on Windows, and the ones Wine makes up for
// the files the test creates.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "common/handles.h"
#include "common/security.h"
#include "test_support.h"
#include <sddl.h>

namespace {

struct LocalFreer {
    void operator()(void *p) const { LocalFree(p); }
};
using LocalBlock = std::unique_ptr<void, LocalFreer>;

std::vector<BYTE> ThisAccount()
{
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    ObjectHandle owned(token);
    std::vector<BYTE> user(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
    DWORD bytes = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), DWORD(user.size()), &bytes));
    return user;
}

PSID SidOf(std::vector<BYTE> &user) { return reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid; }

std::wstring ThisAccountText()
{
    std::vector<BYTE> user = ThisAccount();
    WCHAR *text = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidW(SidOf(user), &text));
    LocalBlock owned(text);
    return text ? text : L"";
}

// `sddl` with "{me}" standing for this process's account.
LocalBlock Descriptor(std::wstring sddl)
{
    const std::wstring me = ThisAccountText();
    for (size_t at; (at = sddl.find(L"{me}")) != std::wstring::npos;)
        sddl.replace(at, 4, me);
    PSECURITY_DESCRIPTOR sd = nullptr;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        << "error " << GetLastError();
    return LocalBlock(sd);
}

// The owner and DACL of `path` in SDDL, for failure messages.
std::string DescribeSecurity(const std::wstring &path)
{
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD bytes = 0;
    GetFileSecurityW(path.c_str(), parts, nullptr, 0, &bytes);
    std::vector<BYTE> sd(bytes);
    WCHAR *text = nullptr;
    if (!bytes || !GetFileSecurityW(path.c_str(), parts, sd.data(), bytes, &bytes) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(sd.data(), SDDL_REVISION_1, parts, &text, nullptr))
        return "unreadable, error " + std::to_string(GetLastError());
    LocalBlock owned(text);
    return Utf8(text);
}

struct ExpectedAce {
    const wchar_t *sid; // nullptr: this process's account
    ACCESS_MASK mask;
};

// The attributes of a new folder: a protected DACL of `expected`, in order,
// each entry inherited by files and folders below; the handle not inherited.
void ExpectFolderAttributes(SECURITY_ATTRIBUTES *attributes, const std::vector<ExpectedAce> &expected)
{
    EXPECT_EQ(sizeof(SECURITY_ATTRIBUTES), attributes->nLength);
    EXPECT_FALSE(attributes->bInheritHandle);
    PSECURITY_DESCRIPTOR descriptor = attributes->lpSecurityDescriptor;
    ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    EXPECT_TRUE(control & SE_DACL_PRESENT);

    BOOL present = FALSE, defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    EXPECT_FALSE(defaulted);
    ASSERT_EQ(expected.size(), dacl->AceCount);
    std::vector<BYTE> user = ThisAccount();
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(expected[i].sid ? Utf8(expected[i].sid) : "this account");
        ACCESS_ALLOWED_ACE *ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, DWORD(i), reinterpret_cast<void **>(&ace)));
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, ace->Header.AceFlags);
        EXPECT_EQ(expected[i].mask, ace->Mask);
        PSID sid = nullptr;
        if (expected[i].sid) {
            ASSERT_TRUE(ConvertStringSidToSidW(expected[i].sid, &sid));
        }
        LocalBlock owned(sid);
        EXPECT_TRUE(EqualSid(sid ? sid : SidOf(user), &ace->SidStart));
    }
}

} // namespace

TEST(AccountOnlySecurity, GivesTheAccountAloneFullAccess)
{
    AccountOnlySecurity security;
    ASSERT_TRUE(security.Init());
    ExpectFolderAttributes(security.Attributes(), {{nullptr, GENERIC_ALL}});
}

// The backup: the system, the administrators and the installing account may
// change it; other users may read it and start the removal from it.
TEST(BackupSecurity, LetsOnlyTheSystemAdministratorsAndTheAccountWrite)
{
    BackupSecurity security;
    ASSERT_TRUE(security.Init());
    ExpectFolderAttributes(security.Attributes(), {
                                                      {nullptr, GENERIC_ALL},
                                                      {L"S-1-5-18", GENERIC_ALL},
                                                      {L"S-1-5-32-544", GENERIC_ALL},
                                                      {L"S-1-5-32-545", GENERIC_READ | GENERIC_EXECUTE},
                                                  });
    std::vector<BYTE> user = ThisAccount();
    EXPECT_FALSE(OthersMayWrite(security.Attributes()->lpSecurityDescriptor, SidOf(user)));
}

TEST(OthersMayWrite, RefusesAnyWriteRightBeyondTheTrustedAccounts)
{
    const wchar_t *const kTrustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    const std::wstring kOtherUser = L"S-1-5-21-1-2-3-1001";
    const std::wstring kTrusted = std::wstring(L"(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;FA;;;") + kTrustedInstaller +
                                  L")(A;OICI;FA;;;{me})";
    const struct {
        const char *what;
        std::wstring sddl;
        bool others;
    } kCases[] = {
        {"the account alone", L"O:{me}D:P(A;OICI;FA;;;{me})", false},
        {"the trusted accounts, users reading and running", L"O:{me}D:P" + kTrusted + L"(A;OICI;GRGX;;;BU)", false},
        {"Everyone reading, as Wine has it", L"O:{me}D:(A;;FA;;;SY)(A;;FA;;;{me})(A;;0x1200a9;;;WD)", false},
        {"Users writing", L"O:{me}D:P" + kTrusted + L"(A;OICI;FW;;;BU)", true},
        {"Authenticated Users modifying", L"O:{me}D:P" + kTrusted + L"(A;OICI;0x1301bf;;;AU)", true},
        {"Users deleting entries only", L"O:{me}D:P" + kTrusted + L"(A;;0x40;;;BU)", true},
        {"Everyone changing the DACL only", L"O:{me}D:P" + kTrusted + L"(A;;0x40000;;;WD)", true},
        {"Users with GENERIC_ALL", L"O:{me}D:P" + kTrusted + L"(A;;GA;;;BU)", true},
        {"Users with MAXIMUM_ALLOWED", L"O:{me}D:P" + kTrusted + L"(A;;0x2000000;;;BU)", true},
        {"Users writing only what is created below", L"O:{me}D:P" + kTrusted + L"(A;OICIIO;0x1301bf;;;BU)", false},
        {"no DACL", L"O:{me}", true},
        {"another user, the owner, writing", L"O:" + kOtherUser + L"D:P(A;OICI;FA;;;" + kOtherUser + L")", false},
        {"another user, not the owner, writing", L"O:{me}D:P(A;OICI;FA;;;" + kOtherUser + L")", true},
        {"a deny ahead of Users writing", L"O:{me}D:P(D;;FA;;;BU)(A;;FW;;;BU)" + kTrusted, true},
    };
    std::vector<BYTE> user = ThisAccount();
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        LocalBlock sd = Descriptor(c.sddl);
        ASSERT_TRUE(sd);
        EXPECT_EQ(c.others, OthersMayWrite(sd.get(), SidOf(user)));
    }
}

// What Wine's SDDL parser cannot express, built by hand: a NULL DACL, which
// lets everyone in, and an entry of a kind the check does not read. Wine makes
// no object entries, so a callback entry, added raw, stands for those kinds.
TEST(OthersMayWrite, TakesANullDaclOrACallbackAllowForOthersWriting)
{
    const struct {
        const char *what;
        bool nullDacl;
        BYTE callbackType; // an entry of this type for Users reading; 0: none
        bool others;
    } kCases[] = {
        {"a NULL DACL", true, 0, true},
        {"a callback entry letting Users read", false, ACCESS_ALLOWED_CALLBACK_ACE_TYPE, true},
        {"a callback entry denying Users", false, ACCESS_DENIED_CALLBACK_ACE_TYPE, false},
    };
    std::vector<BYTE> user = ThisAccount();
    PSID users = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-32-545", &users));
    LocalBlock ownedUsers(users);
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        union {
            ACL acl;
            BYTE bytes[512];
        } dacl;
        ASSERT_TRUE(InitializeAcl(&dacl.acl, sizeof(dacl), ACL_REVISION));
        ASSERT_TRUE(AddAccessAllowedAce(&dacl.acl, ACL_REVISION, FILE_ALL_ACCESS, SidOf(user)));
        if (c.callbackType) {
            // Laid out as an ACCESS_ALLOWED_ACE, with no condition after the SID.
            const DWORD sidBytes = GetLengthSid(users);
            std::vector<BYTE> entry(offsetof(ACCESS_ALLOWED_CALLBACK_ACE, SidStart) + sidBytes);
            auto *ace = reinterpret_cast<ACCESS_ALLOWED_CALLBACK_ACE *>(entry.data());
            ace->Header = {c.callbackType, 0, WORD(entry.size())};
            ace->Mask = FILE_GENERIC_READ;
            ASSERT_TRUE(CopySid(sidBytes, &ace->SidStart, users));
            ASSERT_TRUE(AddAce(&dacl.acl, ACL_REVISION, MAXDWORD, entry.data(), DWORD(entry.size())));
        }
        SECURITY_DESCRIPTOR sd;
        ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, SidOf(user), FALSE));
        ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, c.nullDacl ? nullptr : &dacl.acl, FALSE));
        EXPECT_EQ(c.others, OthersMayWrite(&sd, SidOf(user)));
    }
}

// The end-to-end tests run every removal as if elevated: the descriptors Wine
// makes up for the files they create must not be taken for others' write
// access, or every removal would stop.
TEST(ReadOthersMayWrite, FindsOnlyTheAccountWritingWhatTheTestCreates)
{
    TempDir dir;
    ASSERT_TRUE(dir.IsValid());
    BackupSecurity backup;
    ASSERT_TRUE(backup.Init());
    ASSERT_TRUE(CreateDirectoryW((dir / L"plain").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((dir / L"backup").c_str(), backup.Attributes()));
    ASSERT_TRUE(WriteBytes(dir / L"plain\\file", "x"));
    ASSERT_TRUE(WriteBytes(dir / L"backup\\setup.exe", "x"));
    for (const wchar_t *name : {L"plain", L"plain\\file", L"backup", L"backup\\setup.exe"}) {
        SCOPED_TRACE(Utf8(name) + ": " + DescribeSecurity(dir / name));
        bool others = true;
        ASSERT_TRUE(ReadOthersMayWrite((dir / name).c_str(), &others)) << "error " << GetLastError();
        EXPECT_FALSE(others);
    }

    bool others = false;
    EXPECT_FALSE(ReadOthersMayWrite((dir / L"missing").c_str(), &others));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
}
