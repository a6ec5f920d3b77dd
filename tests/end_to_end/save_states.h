// SPDX-License-Identifier: MIT
// The real program's save interrupted: the start states, the dialogue that
// ends in a save, and what the files may look like after a kill and after
// the next run's save. Shared by the crash tests (killed at each file
// operation) and the soak (killed at random moments).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/config_files.h"
#include "tests/support/pty_session.h"
#include "tests/support/strace_attach.h"

namespace SaveStates {

constexpr int WaitMs = 10000;

inline std::string Record(const std::string& masterPath, const std::string& tie = "n")
{
    return RecordBytes({masterPath, "MASTER.DAT", "D:\\SWAP", "SWAP", "3", tie});
}

// The configuration and backup a start state holds, and what the dialogue
// saves: with a configuration, its first record deleted; without one, a
// record made from nothing.
inline const std::string OldConfig = Record("C:\\FIRST") + Record("C:\\SECOND");
inline const std::string OldBackup = Record("C:\\BACKUP");
inline const std::string NewFromConfig = Record("C:\\SECOND");
inline const std::string NewFromNothing = Record("C:\\BBS");

struct StartState {
    const char* Name;
    bool Config;   // TOVALINE.CFG holds OldConfig
    bool Backup;   // TL_CFG.BAK holds OldBackup
    bool NoLinks;  // the file system refuses hard links (link fails EPERM)
    bool Symlink;  // TOVALINE.CFG is a symlink to store/CONFIG.DAT
};

// Every start state the crash tests and the soak try.
inline const StartState AllStartStates[] = {
    {"no_configuration", false, false, false, false},
    {"configuration_only", true, false, false, false},
    {"configuration_and_backup", true, true, false, false},
    {"configuration_only_no_hard_links", true, false, true, false},
    {"configuration_and_backup_no_hard_links", true, true, true, false},
    {"symlinked_configuration", false, false, false, true},
    {"symlinked_configuration_and_backup", false, true, false, true},
    {"symlinked_configuration_no_hard_links", false, false, true, true},
};

inline void PrintTo(const StartState& s, std::ostream* os) { *os << s.Name; }

inline const char* const ConfigName = "TOVALINE.CFG";
inline const char* const BackupName = "TL_CFG.BAK";
inline const char* const LinkTarget = "store/CONFIG.DAT";
// The save's lock file, which stays beside the file a save replaces.
inline const char* const LockName = "TOVALINE.LCK";

inline void Seed(const std::filesystem::path& dir, const StartState& s)
{
    if (s.Symlink) {
        std::filesystem::create_directory(dir / "store");
        WriteFile(dir / LinkTarget, OldConfig);
        std::filesystem::create_symlink(LinkTarget, dir / ConfigName);
    } else if (s.Config) {
        WriteFile(dir / ConfigName, OldConfig);
    }
    if (s.Backup) WriteFile(dir / BackupName, OldBackup);
}

inline bool HasConfig(const StartState& s) { return s.Config || s.Symlink; }
inline std::optional<std::string> Old(const StartState& s)
{
    return HasConfig(s) ? std::optional<std::string>(OldConfig) : std::nullopt;
}
inline std::string New(const StartState& s) { return HasConfig(s) ? NewFromConfig : NewFromNothing; }

// The names in the directory (and in store/), for messages and the check
// that nothing is left behind.
inline std::set<std::string> Names(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.insert(e.path().lexically_relative(dir).string());
    return names;
}

inline std::string Listing(const std::filesystem::path& dir)
{
    std::string text;
    for (const std::string& n : Names(dir)) {
        auto bytes = ReadFile(dir / n);
        text += " " + n + (bytes ? "(" + std::to_string(bytes->size()) + ")" : "");
    }
    return text;
}

// What a kill may leave: TOVALINE.CFG is the old or the complete new file
// (absent only when there was none), still the symlink where it was one;
// and the old records are in TOVALINE.CFG or TL_CFG.BAK until the new
// ones are in place. "" when that holds, else what is wrong.
inline std::string CheckAfterKill(const std::filesystem::path& dir, const StartState& s)
{
    std::optional<std::string> config = ReadFile(dir / ConfigName);
    std::optional<std::string> backup = ReadFile(dir / BackupName);
    if (s.Symlink && !std::filesystem::is_symlink(dir / ConfigName)) return "TOVALINE.CFG is no longer the symlink";
    if (config != Old(s) && config != New(s)) {
        if (!config) return "TOVALINE.CFG is missing";
        return "TOVALINE.CFG is neither the old nor the new file (" + std::to_string(config->size()) + " bytes)";
    }
    if (HasConfig(s) && config != New(s) && config != OldConfig && backup != OldConfig)
        return "the old records are in neither TOVALINE.CFG nor TL_CFG.BAK";
    return "";
}

// After the next run has loaded what the kill left and saved it unchanged:
// TOVALINE.CFG is what it loaded, TL_CFG.BAK the file it replaced, and
// nothing else is left in the directory.
inline std::string CheckAfterNextSave(const std::filesystem::path& dir,
                                      const StartState& s,
                                      const std::optional<std::string>& loaded)
{
    std::optional<std::string> config = ReadFile(dir / ConfigName);
    if (s.Symlink && !std::filesystem::is_symlink(dir / ConfigName)) return "TOVALINE.CFG is no longer the symlink";
    if (config != loaded.value_or("")) return "the next save did not write what it loaded";
    if (config != Old(s).value_or("") && config != New(s)) return "the next save lost the records";
    if (ReadFile(dir / BackupName) != loaded) return "TL_CFG.BAK is not the file the next save replaced";
    std::set<std::string> expected{ConfigName};
    if (loaded) expected.insert(BackupName);
    if (s.Symlink) expected.insert({"store", LinkTarget, std::string("store/") + LockName});
    if (!s.Symlink) expected.insert(LockName);
    if (Names(dir) != expected) return "files left behind:" + Listing(dir);
    return "";
}

// --- The program on a pseudo-terminal ---------------------------------------

const std::string Enter = "\r";
const std::string Esc = "\x1b";
const std::string Left = "\x1b[D";
const std::string Down = "\x1b[B";

inline std::string RecordsShown(int n) { return "Total Number of Records =  " + std::to_string(n); }

inline bool Start(PtySession& session, const std::filesystem::path& dir, const char* binary)
{
    PtyOptions o;
    o.Program = binary;
    o.Env = {"LC_ALL=C.UTF-8"};
    o.WorkDir = dir.string();
    return session.Start(o);
}

// Keys, then the text they lead to. false when it never came.
inline bool Step(PtySession& session, const std::string& keys, const std::string& shown)
{
    session.Send(keys);
    return session.WaitForText(shown, WaitMs);
}

// A confirmed save that finds another writer's save on the disk already
// asks first whether to save over it: waits for the editor to end or to
// ask, and answers yes.
inline void SaveOverIfAsked(PtySession& editor)
{
    const char* question = "TOVALINE.CFG changed on disk since it was loaded; save over it?";
    auto asked = [&] { return editor.ScreenText().find(question) != std::string::npos; };
    if (editor.WaitUntil([&] { return !editor.Running() || asked(); }, WaitMs) && editor.Running())
        editor.Send("y" + Enter);
}

// From start-up to the save question answered "y", one Enter short of the
// save. "" when the program got there, else where it stopped.
inline std::string UpToTheSave(PtySession& session, const StartState& s)
{
    if (!session.WaitForText(RecordsShown(HasConfig(s) ? 2 : 0), WaitMs)) return "no editor at start-up";
    if (HasConfig(s)) {
        if (!Step(session, Left + Down + Enter, RecordsShown(1))) return "the delete did not happen";
    } else {
        if (!Step(session, Enter, "BBS MASTER FILE PATH?")) return "no field entry";
        for (const char* value : {"C:\\BBS", "MASTER.DAT", "D:\\SWAP", "SWAP", "3"}) session.Send(value + Enter);
        if (!Step(session, Enter, RecordsShown(1))) return "the new record was not counted";
    }
    if (!Step(session, Esc, "[ quit & save ]")) return "no save & quit";
    if (!Step(session, Enter, "are you shure you want to quit?")) return "no save question";
    session.Send("y");
    session.WaitQuiet(50, 1000);
    return "";
}

// The next run after a kill: loads what is there, saves it unchanged.
// Returns "" or what went wrong; loaded is what TOVALINE.CFG held before.
inline std::string NextRunSaves(const std::filesystem::path& dir, const StartState& s, const char* binary)
{
    std::optional<std::string> loaded = ReadFile(dir / ConfigName);
    PtySession next;
    if (!Start(next, dir, binary)) return "cannot start: " + next.Error();
    int records = loaded ? int(loaded->size() / 93) : 0;
    if (!next.WaitForText(RecordsShown(records), WaitMs)) return "the next run does not show " + RecordsShown(records);
    if (!Step(next, Esc, "[ quit & save ]") || !Step(next, Enter, "are you shure you want to quit?"))
        return "the next run reached no save";
    next.Send("y" + Enter);
    int code = next.WaitExit(WaitMs);
    if (code != 0) return "the next run's save ended with " + std::to_string(code) + "\n" + next.ScreenText();
    return CheckAfterNextSave(dir, s, loaded);
}

// A file system without hard links answers link() with EPERM, as vfat does.
// strace injects only into the calls it traces.
inline const std::vector<std::string> NoLinksOptions = {
    "-e", "trace=link,linkat", "-e", "inject=link,linkat:error=EPERM"};

}  // namespace SaveStates
