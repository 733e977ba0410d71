#include "files/posix/AccessCopy.h"

#include "files/FileError.h"
#include "files/posix/SysIo.h"
#include "l10n/Translate.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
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

// One buffer for the names and values of every file of the run: most
// files have no attributes at all, and two fresh 64 KiB buffers per file
// made the heap grow and shrink for each of them.
std::vector<char> &attributeBuffer()
{
    thread_local std::vector<char> buffer;
    return buffer;
}

// A list or value read by call(into, size) into buffer from at on, which
// grows to what the call asks for (call(nullptr, 0) gives the length);
// returns the call's result. askFirst: the length is asked before the
// first try, for the list, which is empty for most files.
template <typename Call>
ssize_t intoBuffer(std::vector<char> &buffer, std::size_t at, bool askFirst, const Call &call)
{
    constexpr std::size_t kRoom = 256; // most values fit; kept for the run
    for (int attempt = 0;; ++attempt) {
        if (!askFirst || attempt > 0) {
            if (buffer.size() < at + kRoom)
                buffer.resize(at + kRoom);
            const ssize_t got = call(buffer.data() + at, buffer.size() - at);
            // ERANGE: larger than the room, or grown since it was asked.
            if (got >= 0 || errno != ERANGE || attempt >= 4)
                return got;
        }
        const ssize_t needed = call(nullptr, 0);
        if (needed <= 0)
            return needed;
        buffer.resize(std::max(buffer.size(), at + std::min(kXattrMax, static_cast<std::size_t>(needed))));
    }
}

std::vector<Attribute> readAttributes(int fd)
{
    SysIo &io = SysIo::current();
    std::vector<char> &buffer = attributeBuffer();
    const ssize_t listed = intoBuffer(
        buffer, 0, true, [&](char *into, std::size_t size) { return io.listXattr(fd, into, size); });
    if (listed < 0) {
        if (errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS)
            return {};
        ThrowFileError(errno, FileOperation::Read);
    }
    std::vector<Attribute> attributes;
    const std::size_t valuesAt = static_cast<std::size_t>(listed);
    for (std::size_t at = 0; at < valuesAt;) {
        // Copied out: reading a value may move the buffer.
        const std::string name(buffer.data() + at);
        at += name.size() + 1;
        if (name.empty())
            continue;
        const ssize_t size = intoBuffer(buffer, valuesAt, false,
            [&](char *into, std::size_t room) { return io.getXattr(fd, name.c_str(), into, room); });
        if (size < 0) {
            if (errno == ENODATA) // removed since the list
                continue;
            // Not readable for us (a trusted.* of root's, say): cannot be copied.
            if (errno == EPERM || errno == EACCES)
                continue;
            ThrowFileError(errno, FileOperation::Read);
        }
        attributes.push_back({ name, std::string(buffer.data() + valuesAt, static_cast<std::size_t>(size)) });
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

// What CheckOwnerKept saw of the new file, for the CopyAccess that
// follows it: that the file at fd already has the source's owner and
// group, so that no chown is needed, and its permission bits then, which
// only a chmod changes. Taken once.
struct OwnerKept {
    int fd = -1;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};
thread_local OwnerKept s_ownerKept;

void noteOwnerKept(int fd, const struct stat &made)
{
    s_ownerKept = { fd, made.st_uid, made.st_gid, made.st_mode & 07777 };
}

bool takeOwnerKept(int fd, const struct stat &source, mode_t &mode)
{
    const OwnerKept kept = std::exchange(s_ownerKept, OwnerKept {});
    mode = kept.mode;
    return kept.fd == fd && kept.uid == source.st_uid && kept.gid == source.st_gid;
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
    struct stat made { };
    if (SysIo::current().fstat(to, &made) != 0)
        ThrowFileError(errno, FileOperation::Length);
    CheckOwnerKept(from, to, source, made);
}

void CheckOwnerKept(int from, int to, const struct stat &source, const struct stat &madeAs)
{
    SysIo &io = SysIo::current();
    struct stat made = madeAs;
    // Most new files already have the source's owner and group.
    if (made.st_uid == source.st_uid && made.st_gid == source.st_gid) {
        noteOwnerKept(to, made);
        return;
    }
    // Refusals are fine here: what the file got tells.
    if (io.fchown(to, source.st_uid, source.st_gid) != 0)
        io.fchown(to, static_cast<uid_t>(-1), source.st_gid);
    if (io.fstat(to, &made) != 0)
        ThrowFileError(errno, FileOperation::Length);
    if (made.st_uid == source.st_uid && made.st_gid == source.st_gid)
        noteOwnerKept(to, made);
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

    // Owner before mode, since chown clears the set-id bits; not again
    // where CheckOwnerKept saw that the file has them (checked below).
    mode_t allowed = source.st_mode & 07777;
    bool groupGiven = true;
    mode_t modeSeen = 0;
    const bool ownerKnown = takeOwnerKept(to, source, modeSeen);
    if (!ownerKnown && io.fchown(to, source.st_uid, source.st_gid) != 0) {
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
    // A private source (0600) often has the bits the file was made with.
    if ((!ownerKnown || modeSeen != mode) && io.fchmod(to, mode) != 0 && !refused(errno))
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
    // Only another file at the same descriptor could have told otherwise.
    if (ownerKnown && (made.st_uid != source.st_uid || made.st_gid != source.st_gid))
        throw FileException(FileCause::AccessDenied, {}, EPERM);
}
