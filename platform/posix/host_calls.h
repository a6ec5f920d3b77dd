// SPDX-License-Identifier: MIT
// The system calls the host's file services make, one function each with
// the call's own arguments and result (-1 and errno on failure). The
// program links host_calls.cpp, which makes the calls themselves; the tests
// link their own definitions in front of it, which can make any call fail
// as the host would.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

int HostOpen(const char* path, int flags, mode_t mode);
ssize_t HostRead(int fd, void* bytes, size_t count);
ssize_t HostWrite(int fd, const void* bytes, size_t count);
int HostClose(int fd);
int HostFsync(int fd);
int HostStat(const char* path, struct stat* st);
int HostLstat(const char* path, struct stat* st);
int HostFstat(int fd, struct stat* st);
off_t HostLseek(int fd, off_t offset, int whence);
int HostUnlink(const char* path);
// renameat2 in the current directory; flags 0 or RENAME_NOREPLACE.
int HostRename(const char* from, const char* to, unsigned flags);
// linkat in the current directory; flags 0 or AT_SYMLINK_FOLLOW.
int HostLink(const char* from, const char* to, int flags);
int HostFchmod(int fd, mode_t mode);
int HostFchown(int fd, uid_t owner, gid_t group);
int HostFlock(int fd, int operation);
ssize_t HostReadlink(const char* path, char* target, size_t size);
int HostSymlink(const char* target, const char* path);
// realpath into a buffer of PATH_MAX bytes; nullptr on failure.
char* HostRealpath(const char* path, char* resolved);
