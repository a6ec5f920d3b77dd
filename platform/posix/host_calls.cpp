// SPDX-License-Identifier: MIT
// The host's file system calls as they are. All of them live in this one
// file, so that a test's own definitions replace every one at link time.
#include "platform/posix/host_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

// Hands the calls straight to the C library: nothing is retried or completed here, so EINTR and
// short transfers reach the caller, where posix_fs.cpp deals with them in Retried, ReadFully and
// WriteFully.
int HostOpen(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }
ssize_t HostRead(int fd, void* bytes, size_t count) { return read(fd, bytes, count); }
ssize_t HostWrite(int fd, const void* bytes, size_t count) { return write(fd, bytes, count); }
int HostClose(int fd) { return close(fd); }
int HostFsync(int fd) { return fsync(fd); }
int HostStat(const char* path, struct stat* st) { return stat(path, st); }
int HostLstat(const char* path, struct stat* st) { return lstat(path, st); }
int HostFstat(int fd, struct stat* st) { return fstat(fd, st); }
off_t HostLseek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }
int HostUnlink(const char* path) { return unlink(path); }
int HostRename(const char* from, const char* to, unsigned flags)
{
    // Flags 0 replaces an existing target in one step; RENAME_NOREPLACE fails with EEXIST instead,
    // and where the file system lacks it, EINVAL sends DosRename to its own test.
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}
int HostLink(const char* from, const char* to, int flags) { return linkat(AT_FDCWD, from, AT_FDCWD, to, flags); }
int HostFchmod(int fd, mode_t mode) { return fchmod(fd, mode); }
int HostFchown(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }
int HostFlock(int fd, int operation) { return flock(fd, operation); }
// The target comes back without a closing zero, and a count equal to size may mean it was cut, so
// callers test for that before they terminate it.
ssize_t HostReadlink(const char* path, char* target, size_t size) { return readlink(path, target, size); }
int HostSymlink(const char* target, const char* path) { return symlink(target, path); }
char* HostRealpath(const char* path, char* resolved) { return realpath(path, resolved); }
