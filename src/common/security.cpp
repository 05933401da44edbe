#include "common/security.h"
#include "common/handles.h"

bool AccountOnlySecurity::Init()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    ObjectHandle owned(token);
    DWORD bytes = 0;
    if (!GetTokenInformation(token, TokenUser, &user_, sizeof(user_), &bytes) ||
        !InitializeAcl(&dacl_.acl, sizeof(dacl_), ACL_REVISION) ||
        !AddAccessAllowedAceEx(&dacl_.acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL,
                               user_.user.User.Sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, &dacl_.acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return false;
    attributes_ = {sizeof(attributes_), &descriptor_, FALSE};
    return true;
}
