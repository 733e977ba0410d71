#include "files/posix/AccessCopy.h"

#include "files/FileError.h"
#include "files/posix/SysIo.h"
#include "l10n/Translate.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

constexpr const char *kAclName = "system.posix_acl_access";
constexpr std::size_t kXattrMax = 64 * 1024; // the kernel's limit for a list and for a value

struct Attribute {
    std::string name;
    std::string value;
};

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The filesystem or our privileges do not allow it; nothing went wrong.
bool refused(int error)
{
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS
        || error == E2BIG || error == ERANGE || error == EINVAL;
}

std::vector<Attribute> readAttributes(int fd)
{
    SysIo &io = SysIo::current();
    std::vector<char> names(kXattrMax);
    const ssize_t listed = io.listXattr(fd, names.data(), names.size());
    if (listed < 0) {
        if (errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS)
            return {};
        ThrowFileError(errno, FileOperation::Read);
    }
    std::vector<Attribute> attributes;
    std::vector<char> value(kXattrMax);
    for (ssize_t at = 0; at < listed;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        if (name.empty())
            continue;
        const ssize_t size = io.getXattr(fd, name.c_str(), value.data(), value.size());
        if (size < 0) {
            if (errno == ENODATA) // removed since the list
                continue;
            // Not readable for us (a trusted.* of root's, say): cannot be copied.
            if (errno == EPERM || errno == EACCES)
                continue;
            ThrowFileError(errno, FileOperation::Read);
        }
        attributes.push_back({ name, std::string(value.data(), static_cast<std::size_t>(size)) });
    }
    return attributes;
}

std::uint16_t le16(const std::string &s, std::size_t at)
{
    return static_cast<std::uint16_t>(
        static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

mode_t narrowGroup(mode_t mode, mode_t groupBits)
{
    return (mode & ~S_IRWXG) | (mode & S_IRWXG & (groupBits << 3));
}

} // namespace

mode_t AclOwningGroupBits(const std::string &value)
{
    // Header: version 2 (32 bits); then entries of tag (16), perm (16), id
    // (32), little-endian.
    constexpr std::uint16_t kGroupObj = 0x04;
    constexpr std::uint16_t kMask = 0x10;
    if (value.size() < 4 || (value.size() - 4) % 8 != 0 || le16(value, 0) != 2 || le16(value, 2) != 0)
        return 0;
    int group = -1;
    int mask = 7;
    for (std::size_t at = 4; at < value.size(); at += 8) {
        const std::uint16_t tag = le16(value, at);
        const int perm = le16(value, at + 2) & 7;
        if (tag == kGroupObj)
            group = perm;
        else if (tag == kMask)
            mask = perm;
    }
    return group < 0 ? 0 : static_cast<mode_t>(group & mask);
}

void CheckOwnerKept(int from, int to, const struct stat &source)
{
    SysIo &io = SysIo::current();
    // Refusals are fine here: what the file got tells.
    if (io.fchown(to, source.st_uid, source.st_gid) != 0)
        io.fchown(to, static_cast<uid_t>(-1), source.st_gid);
    struct stat made { };
    if (io.fstat(to, &made) != 0)
        ThrowFileError(errno, FileOperation::Length);
    if (made.st_uid != source.st_uid) {
        ThrowRefusal(FileCause::AccessDenied, EPERM,
            Fill(
                Tr("the file belongs to user %1, and a file made by user %2 cannot be given to another user; "
                   "nothing was changed"),
                { std::to_string(source.st_uid), std::to_string(geteuid()) }));
    }
    if (made.st_gid == source.st_gid)
        return;
    bool groupHasAccess = (source.st_mode & S_IRWXG) != 0;
    if (!groupHasAccess) {
        // Any ACL: its entries are copied only with the group.
        if (io.getXattr(from, kAclName, nullptr, 0) >= 0)
            groupHasAccess = true;
        else if (errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS)
            ThrowFileError(errno, FileOperation::Read);
    }
    if (groupHasAccess) {
        ThrowRefusal(FileCause::AccessDenied, EPERM,
            Fill(Tr("the file's group %1 has access to it, and this user cannot give a new file that group; "
                    "nothing was changed"),
                { std::to_string(source.st_gid) }));
    }
}

void CopyAccess(int from, int to, const struct stat &source)
{
    SysIo &io = SysIo::current();
    const std::vector<Attribute> attributes = readAttributes(from);

    // Owner before mode, since chown clears the set-id bits.
    mode_t allowed = source.st_mode & 07777;
    bool groupGiven = true;
    if (io.fchown(to, source.st_uid, source.st_gid) != 0) {
        allowed &= ~S_ISUID;
        if (io.fchown(to, static_cast<uid_t>(-1), source.st_gid) != 0) {
            groupGiven = false;
            allowed = (allowed & ~S_ISGID) & ~(S_IRWXG & ~((allowed & S_IRWXO) << 3));
        }
    }

    // Until the ACL is on the new file, the bits alone must not say more.
    mode_t mode = allowed;
    for (const Attribute &a : attributes) {
        if (a.name == kAclName)
            mode = narrowGroup(mode, AclOwningGroupBits(a.value));
        else if (startsWith(a.name, "system."))
            mode &= ~(S_IRWXG | S_IRWXO);
    }
    if (io.removeXattr(to, kAclName) != 0 && errno != ENODATA && !refused(errno))
        ThrowFileError(errno, FileOperation::Write);
    if (io.fchmod(to, mode) != 0 && !refused(errno))
        ThrowFileError(errno, FileOperation::Write);

    for (const Attribute &a : attributes) {
        // The ACL's group entry is for the owning group: on a file of
        // another group it would be given to the wrong one.
        const bool isAcl = startsWith(a.name, "system.");
        if (isAcl && !groupGiven)
            continue;
        if (io.setXattr(to, a.name.c_str(), a.value.data(), a.value.size()) == 0) {
            if (isAcl)
                mode = allowed;
            continue;
        }
        if (isAcl || startsWith(a.name, "security.") || refused(errno))
            continue;
        ThrowFileError(errno, FileOperation::Write);
    }

    struct stat made { };
    if (io.fstat(to, &made) != 0)
        ThrowFileError(errno, FileOperation::Length);
    if ((made.st_mode & 07777 & ~mode) != 0)
        throw FileException(FileCause::AccessDenied, {}, EPERM);
}
