// SPDX-License-Identifier: MIT
// The faults a test arms and the calls seen, for every host (see
// host_faults.h): each host's definitions of its calls
// (host_faults_posix.cpp, host_faults_win32.cpp) ask here what a call is
// to do.
#include "tests/support/host_faults.h"

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "tests/support/host_fault_points.h"

namespace {

// An armed fault or action. Decide counts the calls that match Call and Name in Seen, and the
// entry takes effect on the call that brings Seen to Nth. Later calls count past it, so it fires
// once.
struct Armed {
    HostCall Call;
    std::string Name;
    int Nth;
    int HostError;  // 0 for an action
    std::function<void()> Action;
    int Seen = 0;
};

std::vector<Armed> Faults;
std::vector<std::pair<HostCall, std::string>> Made;
std::vector<std::pair<HostCall, std::string>> InOrder;
// The calls that fail, counted from the start of InOrder, and their errors.
std::map<int, int> FailingCalls;
std::function<void()> Watcher;
bool Interrupting = false;
bool JustInterrupted = false;
int Interrupted = 0;

bool Matches(const std::string& want, const std::string& a, const std::string& b)
{
    return want.empty() || want == a || (!b.empty() && want == b);
}

}  // namespace

// "a/b.txt" gives "b.txt"; a null path, or one that ends in a separator, gives "".
std::string LastPart(const char* path)
{
    std::string p = path ? path : "";
#ifdef _WIN32
    size_t slash = p.find_last_of("/\\");
#else
    size_t slash = p.rfind('/');
#endif
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

int Decide(HostCall call, const std::string& name, const std::string& other)
{
    if (Watcher) {
        // Moved out while it runs, so that a host call the watcher makes does not start it again.
        auto watcher = std::move(Watcher);
        watcher();
        Watcher = std::move(watcher);
    }
    Made.push_back({call, name});
    if (!other.empty()) Made.push_back({call, other});
    // Made takes both names so that either finds the call, but InOrder must grow by one per call,
    // since FailingCalls is keyed by its length.
    InOrder.push_back({call, name});
    if (auto failing = FailingCalls.find(int(InOrder.size())); failing != FailingCalls.end()) return failing->second;
    // Calls alternate between EINTR and going on, which suits a caller that retries. The
    // interrupted attempt is already in Made and InOrder, but it returns before Faults is walked,
    // so it uses up no armed count.
    if (Interrupting && call != hcClose) {
        if (!JustInterrupted) {
            JustInterrupted = true;
            ++Interrupted;
            return EINTR;
        }
        JustInterrupted = false;
    }
    for (Armed& armed : Faults) {
        if (armed.Call != call || !Matches(armed.Name, name, other)) continue;
        if (++armed.Seen != armed.Nth) continue;
        // An action does not end the walk, so a fault armed for the same call still applies. It
        // must not arm or clear faults itself, as this loop is walking that vector.
        if (armed.Action) {
            armed.Action();
            continue;
        }
        return armed.HostError;
    }
    return 0;
}

void NoteCall(HostCall call, const std::string& name) { Made.push_back({call, name}); }

bool InterruptedAfterClose()
{
    if (!Interrupting) return false;
    ++Interrupted;
    return true;
}

void InjectHostFault(HostCall call, const char* name, int nth, int hostError)
{
    Faults.push_back({call, name, nth, hostError, nullptr});
}

void BeforeHostCall(HostCall call, const char* name, int nth, std::function<void()> action)
{
    Faults.push_back({call, name, nth, 0, std::move(action)});
}

void InterruptEveryHostCall()
{
    Interrupting = true;
    JustInterrupted = false;
}

int HostCallsInterrupted() { return Interrupted; }

void WatchHostCalls(std::function<void()> watcher) { Watcher = std::move(watcher); }

int HostCallsMade(HostCall call, const char* name)
{
    int n = 0;
    for (const auto& [made, on] : Made)
        if (made == call && Matches(name, on, "")) ++n;
    return n;
}

std::vector<std::pair<HostCall, std::string>> HostCallsInOrder() { return InOrder; }

// With 3 calls in InOrder, nth 2 is stored under 5, and the call that brings the length to 5
// fails.
void InjectNthHostCall(int nth, int hostError) { FailingCalls[int(InOrder.size()) + nth] = hostError; }

void ClearHostFaults()
{
    InOrder.clear();
    FailingCalls.clear();
    Faults.clear();
    Watcher = nullptr;
    ForgetHostFiles();
    Made.clear();
    Interrupting = false;
    JustInterrupted = false;
    Interrupted = 0;
}
