// SPDX-License-Identifier: MIT
// The host's file system calls as the tests link them: each is the real
// call unless a test has armed a fault for it, and then the fault is the
// call's own result (-1 and an errno, or a transfer cut short), so the file
// services meet it exactly where the host would give it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum HostCall : uint8_t {
    hcOpen,
    hcRead,
    hcWrite,
    hcClose,
    hcFsync,
    hcStat,  // stat and lstat
    hcFstat,
    hcLseek,
    hcUnlink,
    hcRename,
    hcLink,
    hcChmod,
    hcChown,
    hcRealpath,
    hcFlock,
    hcReadlink,
    hcSymlink,
    HostCallCount,
};

// For a read or a write: the call moves half of what was asked, and the
// next one on that file moves nothing (a file cut off, a disk that is full).
constexpr int FaultShort = -1;

// The nth call (from 1) of that kind on name fails with hostError. A call
// is on a name when the last part of its path is name (a rename or a link:
// either of its two); a call on an open file is on the name it was opened
// with; "" matches every call.
void InjectHostFault(HostCall call, const char* name, int nth, int hostError);
// action runs once, just before the nth such call is made.
void BeforeHostCall(HostCall call, const char* name, int nth, std::function<void()> action);
// From now on every call is interrupted (EINTR) once before it is made; a
// close is interrupted after it is made, as the host does it.
void InterruptEveryHostCall();
int HostCallsInterrupted();
// watcher runs before every call from now on (its own file access is not
// seen), to check what stands on the disk at each step.
void WatchHostCalls(std::function<void()> watcher);
// The calls of that kind on name made since the last clear.
int HostCallsMade(HostCall call, const char* name);
// Every call made since the last clear, once each and in order: its kind
// and the name it was on (a rename's or a link's first name).
std::vector<std::pair<HostCall, std::string>> HostCallsInOrder();
// The nth call from now on (from 1, of any kind, as HostCallsInOrder counts
// them) fails with hostError; each such fault is kept beside the others.
void InjectNthHostCall(int nth, int hostError);
void ClearHostFaults();
