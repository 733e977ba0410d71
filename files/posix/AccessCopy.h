// Gives a new file the access of the file it is to replace, never more.
//
// Copied: the owner and group (where the system allows), the permission
// bits, and every extended attribute the source's filesystem lists, the
// POSIX ACL (system.posix_acl_access) and user.* included, security.*
// where allowed. What cannot be copied only narrows the result:
//   - a group that cannot be given gets no more than everyone else, and
//     set-id bits of ids that cannot be given are dropped;
//   - while the source's ACL is not (yet) on the new file, its group bits
//     are what the owning group really has under that ACL (group entry
//     within the mask), not the mask; an ACL of another kind that cannot
//     be parsed leaves the owner's bits alone;
//   - an ACL inherited from the folder is taken off first, so that the
//     permission bits do not open it up.
// Filesystems without Unix permissions (FAT, exFAT, NTFS drivers) refuse
// or ignore chown and chmod: that is fine as long as the new file ends up
// no more open than the source, which is checked with fstat at the end.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// from, to: open files. Throws FileException (access denied when the new
// file would be more open than allowed; the call's cause otherwise).
void CopyAccess(int from, int to, const struct stat &source);

// Refuses (FileException, access denied, with the reason) before anything
// is copied when the new file cannot be given the source's owner, or its
// group while that group has any access to the source (its bits or an
// ACL): the owner would lose her own file, or the group its share of it.
// Asks the system by giving the (still empty, private) new file the
// source's owner and group and looking at what it got, so that a
// filesystem that maps owners (FAT, sshfs) is judged by what it shows.
void CheckOwnerKept(int from, int to, const struct stat &source);
// The same for a new file seen as made, just now, by the fstat that opened
// it: not asked again.
void CheckOwnerKept(int from, int to, const struct stat &source, const struct stat &made);

// The permission bits the owning group really has under a POSIX ACL in
// its extended-attribute form (group entry within the mask), as 0..7; 0
// when value is not such an ACL.
mode_t AclOwningGroupBits(const std::string &value);
