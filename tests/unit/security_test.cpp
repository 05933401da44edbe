// The folder that the copy handing a removal over runs from is created with
// this descriptor; Wine does not keep a file's DACL, so the descriptor is
// checked as the program builds it.
#include <gtest/gtest.h>
#include <vector>
#include "common/handles.h"
#include "common/security.h"

namespace {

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

} // namespace

// One entry, full access for the running account, inherited by files and
// folders below; the DACL protected from what the folder above would pass on;
// the handle not inherited.
TEST(AccountOnlySecurity, GivesTheAccountAloneFullAccess)
{
    AccountOnlySecurity security;
    ASSERT_TRUE(security.Init());
    SECURITY_ATTRIBUTES *attributes = security.Attributes();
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
    ASSERT_EQ(1, dacl->AceCount);
    ACCESS_ALLOWED_ACE *ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, reinterpret_cast<void **>(&ace)));
    EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
    EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, ace->Header.AceFlags);
    EXPECT_EQ(DWORD(GENERIC_ALL), ace->Mask);
    std::vector<BYTE> user = ThisAccount();
    EXPECT_TRUE(EqualSid(reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid, &ace->SidStart));
}
