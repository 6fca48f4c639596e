#include "folder_security.h"

namespace {
const DWORD kInherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

struct WellKnownSid {
    BYTE bytes[SECURITY_MAX_SID_SIZE];
    bool made;
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof(bytes);
        made = CreateWellKnownSid(type, nullptr, bytes, &size) != FALSE;
    }
};

// The descriptor with Users given usersAccess and every entry carrying
// inheritance.
std::vector<BYTE> DataSecurity(DWORD usersAccess, DWORD inheritance) {
    WellKnownSid system(WinLocalSystemSid), admins(WinBuiltinAdministratorsSid),
        users(WinBuiltinUsersSid);
    // Three allowing entries and their SIDs fit with room to spare.
    DWORD list[256];
    ACL* acl = reinterpret_cast<ACL*>(list);
    SECURITY_DESCRIPTOR absolute;
    if (!system.made || !admins.made || !users.made ||
        !InitializeAcl(acl, sizeof(list), ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inheritance, FILE_ALL_ACCESS, system.bytes) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inheritance, FILE_ALL_ACCESS, admins.bytes) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inheritance, usersAccess, users.bytes) ||
        !InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&absolute, admins.bytes, FALSE) ||
        !SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&absolute, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return {};
    DWORD size = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    std::vector<BYTE> relative(size);
    if (size == 0 || !MakeSelfRelativeSD(&absolute, relative.data(), &size)) return {};
    return relative;
}
} // namespace

std::vector<BYTE> DataFolderSecurity() { return DataSecurity(kUsersReadAndExecute, kInherited); }

std::vector<BYTE> DataFileSecurity(bool usersMayWrite) {
    return DataSecurity(usersMayWrite ? kUsersWriteContents : kUsersReadAndExecute, 0);
}
