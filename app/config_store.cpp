// SPDX-License-Identifier: MIT
// The configuration file: look for it and its backup, load the records,
// and write them back at the end, keeping the old file as the backup. The
// records' bytes are record_codec's; a failure's report and words are
// io_report's.
#include "app/config_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/io_report.h"
#include "app/path_names.h"
#include "platform/dos_files.h"

bool ConfigExists = false;
bool BackupExists = false;
ShortText<255> ConfigFileName;
ShortText<255> BackupFileName;
DamagedFile Damaged = {false, "", rvWhole, 0};
int SaveLockWaitMs = 10000;

namespace {

// What this run's save has to report so far.
SaveOutcome Outcome = {0, ""};

using ZeroName = char[256];

// DOS takes its file names zero-terminated.
void ZeroTerminated(const ShortText<255>& name, ZeroName& out)
{
    std::memcpy(out, name.Chars, name.Len);
    out[name.Len] = 0;
}

// The names of one save: the configuration as the operator named it and the
// file it stands for (the link's target when it is a link), the new file
// beside that target and the directory both are in. Each holds the longest
// path the host takes.
struct SaveNames {
    ZeroName Config;
    ZeroName Backup;
    char Target[DosPathSize];
    char SaveFile[DosPathSize];
    char Directory[DosPathSize];
};
SaveNames Names;

// false when the new file's name beside the target would be longer than
// the host takes; it is never cut short.
bool NamesBeside(const char* target)
{
    if (target != Names.Target) std::snprintf(Names.Target, sizeof Names.Target, "%s", target);
    DirectoryOf(target, Names.Directory);
    return NameBeside(target, SaveFileName, Names.SaveFile);
}

// What the load read: the file's stamp and a hash of its bytes; when
// nothing was loaded, what had the name then, if anything.
struct LoadedFile {
    DosFileStamp Stamp;
    uint64_t Hash;
};
LoadedFile Loaded;

// FNV-1a, 64 bits.
constexpr uint64_t HashStart = 0xcbf29ce484222325ull;

uint64_t HashBytes(uint64_t hash, const uint8_t* bytes, int count)
{
    for (int i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// The configuration on disk, as the save finds it under its lock, against
// what the load read.
enum DiskChange : uint8_t {
    dcNone,           // the file loaded, unchanged; or still nothing
    dcChanged,        // another ordinary file or other bytes: it becomes the backup
    dcRemoved,        // gone: the records make a new file, the backup stays
    dcNotAFile,       // a directory or the like now: refused as at start-up
    dcLinkToNothing,  // the link loaded, now leading to no file: refused as at start-up
    dcLinkElsewhere,  // a link that does not lead to the file loaded
};

struct OnDisk {
    DiskChange Change;
    bool Config;   // a configuration to keep as the backup
    bool Backup;   // an ordinary file has the backup's name
    bool OwnName;  // the name is replaced itself, not followed
};
OnDisk Now;

bool SameFile(const DosFileStamp& a, const DosFileStamp& b)
{
    return a.Regular && b.Regular && a.Device == b.Device && a.Inode == b.Inode;
}

bool SameName(const DosFileStamp& a, const DosFileStamp& b)
{
    if (!a.Found || !b.Found) return a.Found == b.Found;
    return a.Link == b.Link && a.NameDevice == b.NameDevice && a.NameInode == b.NameInode &&
           std::strcmp(a.LinkText, b.LinkText) == 0;
}

// The first size bytes of an open file, hashed as the load hashes what it
// reads; a damaged file loaded for repair may be longer than any whole
// configuration, so it is read a block at a time.
uint64_t HashOpenFile(DosFile file, uint64_t size, IoSite site, const IoAbout& about)
{
    uint64_t hash = HashStart;
    for (uint64_t left = size; left > 0;) {
        uint8_t bytes[ConfigReadLimit];
        int count = left < uint64_t(ConfigReadLimit) ? int(left) : ConfigReadLimit;
        DosReadBlock(file, bytes, count);
        CheckIo(site, about);
        hash = HashBytes(hash, bytes, count);
        left -= uint64_t(count);
    }
    return hash;
}

// The file loaded, still with the bytes the load read: read again through
// the name and hashed.
bool SameBytes(const char* config, const DosFileStamp& stamp, const IoAbout& about)
{
    const DosFileStamp& was = Loaded.Stamp;
    // Its time says nothing the bytes do not: the same bytes written again
    // are the same configuration.
    if (!SameFile(stamp, was) || stamp.Size != was.Size) return false;
    DosFile file;
    DosOpenRead(config, file);
    CheckIo(ioLookAgain, about);
    DosFileStamp opened = stamp;
    DosStampFile(file, opened);
    CheckIo(ioLookAgain, about);
    uint64_t hash = HashStart;
    bool same = SameFile(opened, was) && opened.Size == was.Size;
    if (same) hash = HashOpenFile(file, was.Size, ioLookAgain, about);
    DosClose(file);
    CheckIo(ioLookAgain, about);
    return same && hash == Loaded.Hash;
}

DiskChange ChangeSinceLoad(const char* config, const DosFileStamp& stamp, const IoAbout& about)
{
    if (!ConfigExists && SameName(stamp, Loaded.Stamp)) return dcNone;
    if (!stamp.Found) return dcRemoved;
    bool loadedFile = ConfigExists && SameFile(stamp, Loaded.Stamp);
    // The link the load went through, leading where it led: another save
    // through it put a new file there, which is an ordinary change behind
    // the link, not a link that was made to lead elsewhere.
    bool loadedLink = ConfigExists && stamp.Link && SameName(stamp, Loaded.Stamp);
    if (stamp.Link && !loadedFile && !loadedLink) return dcLinkElsewhere;
    if (loadedLink && !stamp.Regular) return dcLinkToNothing;
    if (!stamp.Regular) return dcNotAFile;
    if (loadedFile && SameBytes(config, stamp, about)) return dcNone;
    return dcChanged;
}

// Under the lock, the save acts on what is on disk now, not on what the
// start-up found: another writer may have saved since.
void LookAgain()
{
    const char* config = Names.Config;
    IoAbout about = Doing(config, "look at it again", config);
    DosFileStamp stamp;
    DosStampName(config, stamp);
    CheckIo(ioLookAgain, about);
    Now = OnDisk{};
    Now.Change = ChangeSinceLoad(config, stamp, about);
    Now.Config = Now.Change == dcNone ? ConfigExists : Now.Change == dcChanged || Now.Change == dcLinkElsewhere;
    Now.OwnName = Now.Change == dcLinkElsewhere;
    DosFindFirst(Names.Backup, Now.Backup);
    CheckIo(ioLookAgain, Doing(config, "save", Names.Backup));
}

void AddSaveNote(const char* line)
{
    char* note = Outcome.Note;
    size_t used = std::strlen(note);
    if (used > 0 && used + 1 < sizeof Outcome.Note) note[used++] = '\n';
    std::snprintf(note + used, sizeof Outcome.Note - used, "%.*s", int(sizeof Outcome.Note - used - 1), line);
}

// Once the records are in place: what the save found in the place of the
// file it loaded.
void NoteChange()
{
    const char* config = Names.Config;
    const char* backup = Names.Backup;
    char line[1024];
    switch (Now.Change) {
    case dcChanged:
        std::snprintf(line,
                      sizeof line,
                      "configmaker: %s changed on disk during the edit; that version is now %s",
                      config,
                      backup);
        break;
    case dcRemoved:
        std::snprintf(line,
                      sizeof line,
                      "configmaker: %s was removed from the disk during the edit; the records are saved as a new "
                      "file and %s is as it was",
                      config,
                      backup);
        break;
    case dcLinkElsewhere:
        std::snprintf(line,
                      sizeof line,
                      "configmaker: %s changed on disk during the edit into a link to another file, which is left "
                      "untouched; %s is now a file of its own and that link is %s",
                      config,
                      config,
                      backup);
        break;
    default:
        return;
    }
    AddSaveNote(line);
}

// What a failing save has to undo so that both files are as they were: the
// new file, the new backup on its way, and the previous backup, kept under
// BackupAsideName while the backup's name holds the old configuration.
struct SaveProgress {
    bool NewFile;
    bool NewBackup;     // NewBackupName is this save's
    bool BackupAside;   // BackupAsideName is the previous backup's second name
    bool BackupPlaced;  // the backup's name holds the old configuration
    bool RemoveBackup;  // no configuration: the backup goes once the new file is in place
};
SaveProgress Progress;

// What the line in words adds when the backup cannot be put back.
char BackupLeft[DosPathSize + 64];

// The backup as it was before the save: the previous backup's name back in
// one step, or without one, the name free again. false when that fails.
bool BackupBack()
{
    if (Progress.BackupAside) {
        if (DosReplaceName(BackupAsideName, Names.Backup) == 0) {
            // Two names of one file: the rename leaves both.
            DosRemoveName(BackupAsideName);
            return true;
        }
        std::snprintf(BackupLeft, sizeof BackupLeft, "; the previous backup stays as %s", BackupAsideName);
        return false;
    }
    // A name said to be gone already is not known to be gone.
    if (DosDelete(Names.Backup) == 0) return true;
    std::snprintf(BackupLeft, sizeof BackupLeft, "; %s stays as a copy of %s", Names.Backup, Names.Config);
    return false;
}

// Before the new file is in place: the temporaries go and the backup is as
// it was, so the configuration and its backup are as they were. "", or
// what the line in words must add when the previous backup cannot come
// back: it is not lost, and the line says where it is.
const char* UndoSave(DosFile& file)
{
    const char* also = "";
    if (file != NoDosFile) DosClose(file);
    if (Progress.NewFile) DosRemoveName(Names.SaveFile);
    if (Progress.NewBackup) DosRemoveName(NewBackupName);
    if (Progress.BackupPlaced) {
        if (!BackupBack()) also = BackupLeft;
    } else if (Progress.BackupAside) {
        DosRemoveName(BackupAsideName);
    }
    Progress = {};
    IoResult = 0;
    return also;
}

// A failed step before the new file is in place: undone, and the error
// stays.
[[noreturn]] void FailSave(DosFile& file, const IoStatus& failed, IoSite site, const IoAbout& doing)
{
    IoAbout about = doing;
    about.Also = UndoSave(file);
    EndWithIoReport(failed, site, about);
}

// CheckIo for a step of the save that FailSave undoes.
void CheckSave(DosFile& file, IoSite site, const IoAbout& about)
{
    if (IoResult != 0) FailSave(file, LastIoStatus(), site, about);
}

// The save refuses the configuration as it is now, as the load would: a
// link that leads to no file, or what no ordinary file can replace; the
// report names the step that met it.
[[noreturn]] void RefuseConfigNow(DosFile& file, bool linkToNothing, IoSite site)
{
    const char* config = Names.Config;
    IoStatus refused{DosFileNotFound, icDanglingLink, 0};
    if (!linkToNothing) {
        DosCanCreate(config);
        refused = LastIoStatus();
        if (refused.Code == 0) refused = {DosAccessDenied, icNotAFile, 0};
    }
    FailSave(file, refused, site, Doing(config, "save", config));
}

// A step after the look under the lock failed on the configuration, or on
// a name beside it: another program may have acted on it since. The name
// is looked at again, and the save goes on as that look would have had it.
// A configuration to keep, gone: what the save made so far is undone and
// true tells the caller to start again as for a removal (once: a removal's
// save has none to keep). A file followed that is now a link to no file,
// or no ordinary file, is refused as then; a link replaced as a name may
// lead anywhere. A directory the failed call needed that is gone is named;
// anything else is the step's own failure.
bool GoneSinceTheLook(DosFile& file, IoSite site, const IoAbout& about)
{
    if (IoResult == 0) return false;
    const IoStatus failed = LastIoStatus();
    DosFileStamp stamp;
    if (DosStampName(Names.Config, stamp) != 0) FailSave(file, failed, site, about);
    if (!stamp.Found && Now.Config) {
        UndoSave(file);
        Now.Change = dcRemoved;
        Now.Config = false;
        Now.OwnName = false;
        return true;
    }
    if (stamp.Found && !stamp.Regular && !Now.OwnName) RefuseConfigNow(file, stamp.Link, site);
    if (failed.Cause == icHost && failed.HostError == ENOENT) {
        char directory[DosPathSize];
        DirectoryOf(about.Object, directory);
        if (DosCanCreateIn(directory) != 0 && IoFailure == icHost && IoHostError == ENOENT)
            FailSave(file, failed, site, Doing(Names.Config, "save", directory));
    }
    FailSave(file, failed, site, about);
}

void WriteRecords(DosFile& file, const ConfigRecords& records, const IoAbout& about)
{
    for (int slot = 1; slot <= records.Count; ++slot) {
        uint8_t block[RecordSize];
        EncodeRecord(records.Slots[slot], block);
        DosWriteBlock(file, block, RecordSize);
        CheckSave(file, ioSaveWrite, about);
    }
}

// The new file's name could not be formed: nothing has been touched.
void CheckNamesFormed(bool formed)
{
    if (formed) return;
    IoAbout about = Doing(Names.Config, "save", Names.Config);
    std::snprintf(about.Words,
                  sizeof about.Words,
                  "cannot save: %s beside the file it links to would need a longer path than the system takes",
                  SaveFileName);
    IoResult = DosPathNotFound;
    CheckIo(ioCreateConfig, about);
}

// The new records go to a file of their own, made new beside the file they
// will replace, with its modes and owner; nothing else is touched until
// they are all on the disk. When there is no configuration, its name must
// be free for an ordinary file. A link that does not lead to the file
// loaded is never followed: the new file goes beside the link, with the
// modes of the file loaded. false: the configuration is gone since the
// look, and the save must start again.
bool WriteSaveFile(const ConfigRecords& records)
{
    DosFile file = NoDosFile;
    const char* config = Names.Config;
    if (Now.Change == dcLinkToNothing) RefuseConfigNow(file, true, ioCreateConfig);
    if (Now.OwnName) {
        CheckNamesFormed(NamesBeside(config));
    } else if (Now.Config) {
        IoAbout about = Doing(config, "save", config);
        DosResolve(config, Names.Target);
        if (GoneSinceTheLook(file, ioCreateConfig, about)) return false;
        CheckNamesFormed(NamesBeside(Names.Target));
        // Another version put in place during the edit is replaced only as
        // the load would have opened it: not when it is read-only.
        if (Now.Change == dcChanged) DosCanCreate(Names.Target);
        CheckIo(ioCreateConfig, about);
    } else {
        CheckNamesFormed(NamesBeside(config));
        DosCanCreate(config);
        CheckIo(ioCreateConfig, Doing(config, "save", config));
    }
    const IoAbout writing = Doing(config, "save", Names.SaveFile);
    DosCreateNew(Names.SaveFile, file);
    Progress.NewFile = IoResult == 0;
    if (GoneSinceTheLook(file, ioCreateConfig, writing)) return false;
    if (Now.OwnName) {
        if (ConfigExists) DosKeepStampedModes(file, Loaded.Stamp);
        CheckSave(file, ioKeepModes, writing);
    } else if (Now.Config) {
        // Its modes are the configuration's, which must still be an
        // ordinary file.
        IoAbout about = Doing(config, "save", Names.Target);
        DosKeepModes(file, Names.Target);
        if (GoneSinceTheLook(file, ioKeepModes, about)) return false;
    }
    WriteRecords(file, records, writing);
    DosFlush(file);
    CheckSave(file, ioSaveFlush, writing);
    DosClose(file);
    CheckSave(file, ioSaveClose, writing);
    return true;
}

// The old configuration becomes the backup: a second name for it, or where
// the file system has none, a copy on the disk (a link replaced as a name is
// kept as a link), made under NewBackupName and then given the backup's
// name in one step, so that the name is the previous backup or the old
// configuration at every moment. The previous backup keeps a second name
// until the new file is in place. The configuration itself stays in place
// throughout. A configuration removed during the edit leaves no version to
// keep, and the backup stays; with no configuration, the backup goes once
// the new file is in place. false: the configuration is gone since the
// look, and the save must start again.
bool MakeBackup()
{
    DosFile none = NoDosFile;
    const char* config = Names.Config;
    if (Now.Change == dcRemoved) return true;
    if (!Now.Config) {
        if (Now.Backup) {
            DosCanDelete(Names.Backup);
            CheckSave(none, ioDeleteBackup, Doing(config, "save", Names.Backup));
        }
        Progress.RemoveBackup = true;
        return true;
    }
    // The waiting names must be free (an interrupted save may have left
    // something under them).
    if (Now.Backup) {
        DosRemoveName(BackupAsideName);
        CheckSave(none, ioDeleteBackup, Doing(config, "save", BackupAsideName));
    }
    const IoAbout making = Doing(config, "save", NewBackupName);
    DosRemoveName(NewBackupName);
    CheckSave(none, ioDeleteBackup, making);
    // After one refusal of a second name the file system has none: the
    // rest are copies.
    bool noLinks = false;
    bool kept;
    const IoAbout backup = Doing(config, "save", Names.Backup);
    DosSecondName(Names.Backup, BackupAsideName, noLinks, kept);
    Progress.BackupAside = IoResult == 0 && kept;
    CheckSave(none, ioDeleteBackup, backup);
    // A backup found under the lock that cannot be kept now would be lost
    // to a failure after its name is taken.
    if (Now.Backup && !kept) FailSave(none, {DosFileNotFound, icHost, ENOENT}, ioDeleteBackup, backup);
    if (Now.OwnName) {
        DosCopyLink(config, NewBackupName);
    } else {
        if (!noLinks) DosLink(Names.Target, NewBackupName, noLinks);
        if (noLinks) DosCopy(Names.Target, NewBackupName);
    }
    Progress.NewBackup = IoResult == 0;
    if (GoneSinceTheLook(none, ioRenameConfig, making)) return false;
    DosReplaceName(NewBackupName, Names.Backup);
    if (IoResult == 0) {
        Progress.NewBackup = false;
        Progress.BackupPlaced = true;
        // Where the backup was a second name of the configuration already
        // (a save interrupted after this step), the rename leaves both
        // names; the waiting one goes.
        DosRemoveName(NewBackupName);
        IoResult = 0;
    }
    CheckSave(none, ioDeleteBackup, backup);
    return true;
}

// The records are in place, but a last step failed, in words for the
// operator, told after the screen is handed back.
void DescribeUnconfirmed(const IoStatus& failed, const char* file, const char* what, const char* object)
{
    char words[80];
    if (failed.Cause == icHost)
        HostWords(words, failed.HostError);
    else if (failed.Cause == icDirectory)
        std::snprintf(words, sizeof words, "it is a directory");
    else
        std::snprintf(words, sizeof words, "DOS error %u", unsigned(failed.Code));
    char name[300];
    if (std::strcmp(object, ".") == 0)
        std::snprintf(name, sizeof name, "the current directory");
    else
        std::snprintf(name, sizeof name, "the directory %s", object);
    char line[sizeof Outcome.Note];
    if (std::strcmp(what, "flush") == 0)
        std::snprintf(line,
                      sizeof line,
                      "configmaker: %s: saved, but flushing %s failed (%s): the save may not last through a power loss",
                      file,
                      name,
                      words);
    else if (std::strcmp(what, "remove") == 0)
        std::snprintf(line,
                      sizeof line,
                      "configmaker: %s: saved, but the previous backup, set aside as %s, could not be removed (%s)",
                      file,
                      BackupAsideName,
                      words);
    else
        std::snprintf(line,
                      sizeof line,
                      "configmaker: %s: saved, but the previous backup %s could not be removed (%s)",
                      file,
                      object,
                      words);
    AddSaveNote(line);
    Outcome.ExitCode = SaveUnconfirmedExitCode;
}

// Only the first such failure is told.
void NoteUnconfirmed(const char* file, const char* what, const char* object)
{
    if (IoResult == 0) return;
    if (Outcome.ExitCode == 0) DescribeUnconfirmed(LastIoStatus(), file, what, object);
    IoResult = 0;
}

// Commits a directory's entries; a failure leaves the save done but not
// confirmed.
void FlushDirectory(const char* file, const char* directory)
{
    DosFlushDirectory(directory);
    NoteUnconfirmed(file, "flush", directory);
}

// The new file replaces the configuration in one step, so that the name is
// the old or the new file at every moment, even across a crash.
void PutInPlace()
{
    DosFile none = NoDosFile;
    const char* config = Names.Config;
    if (Now.OwnName)
        DosReplaceName(Names.SaveFile, Names.Target);
    else if (Now.Config)
        DosReplace(Names.SaveFile, Names.Target);
    else
        DosRename(Names.SaveFile, Names.Target);
    CheckSave(none, ioRenameNew, Doing(config, "put the new file in its place", Names.Target));
    // The records are saved. The previous backup goes, or what an
    // interrupted save left under its waiting name (left alone when it
    // cannot go: it is none of this save's).
    bool aside = Progress.BackupAside;
    bool removeBackup = Progress.RemoveBackup;
    Progress = {};
    if (removeBackup) {
        // A link named the backup goes as a name; what it leads to stays.
        if (Now.Backup)
            DosRemoveName(Names.Backup);
        else
            DosDeleteLink(Names.Backup);
        NoteUnconfirmed(config, "remove backup", Names.Backup);
    }
    DosRemoveName(BackupAsideName);
    if (!aside) IoResult = 0;
    NoteUnconfirmed(config, "remove", BackupAsideName);
    FlushDirectory(config, Names.Directory);
    // The backup's entry is in the current directory.
    if (std::strcmp(Names.Directory, ".") != 0) FlushDirectory(config, ".");
}

// A failed read ends the load. A record cut short is a file whose length
// the load refuses: the words name the length (the read's own cause is kept
// when the length cannot be had).
[[noreturn]] void EndLoadRead(DosFile file, const IoStatus& failed, IoSite site, const IoAbout& about)
{
    IoAbout why = about;
    uint64_t size;
    if (failed.Code == DosShortRead && DosFileSize(file, size) == 0) {
        char words[80];
        DescribeRefusal(words, JudgeFileSize(size), size);
        std::snprintf(why.Words, sizeof why.Words, "%s", words);
        why.Also = Damaged.Also;
    }
    EndWithIoReport(failed, site, why);
}

// CheckIo for a record read.
void CheckRead(DosFile file, const IoAbout& about)
{
    if (IoResult != 0) EndLoadRead(file, LastIoStatus(), ioLoadRead, about);
}

}  // namespace

// Not finding a file is an answer; failing to look is reported at once,
// before the editor, so that the save never acts on a wrong answer.
void ProbeFiles()
{
    ZeroName name;
    ZeroTerminated(ConfigFileName, name);
    DosFindFirst(name, ConfigExists);
    CheckIo(ioProbeConfig, Doing(name, "look for it", name));
    // A link that leads nowhere is a configuration that cannot be loaded,
    // not one that is absent: the save would have no file to replace.
    if (!ConfigExists) {
        DosRefuseDanglingLink(name);
        CheckIo(ioProbeConfig, Doing(name, "load", name));
    }
    ZeroTerminated(BackupFileName, name);
    DosFindFirst(name, BackupExists);
    CheckIo(ioProbeBackup, Doing(name, "look for it", name));
}

void LoadRecords(ConfigRecords& records)
{
    records.Count = 0;
    Damaged.Found = rvWhole;
    ZeroName name;
    ZeroTerminated(ConfigFileName, name);
    Loaded.Hash = HashStart;
    DosStampName(name, Loaded.Stamp);
    CheckIo(ioProbeConfig, Doing(name, "look for it", name));
    if (!ConfigExists) return;
    const IoAbout about = Doing(name, "load", name);
    DosFile file;
    DosOpenReadWrite(name, file);
    CheckIo(ioOpenConfig, about);
    DosStampFile(file, Loaded.Stamp);
    CheckIo(ioOpenConfig, about);
    if (Damaged.Repair && JudgeFileSize(Loaded.Stamp.Size) != rvWhole) {
        // No records: the save replaces the file, and the hash of all its
        // bytes lets the save tell whether it is still the file loaded.
        Damaged.Found = JudgeFileSize(Loaded.Stamp.Size);
        Damaged.Size = Loaded.Stamp.Size;
        Loaded.Hash = HashOpenFile(file, Loaded.Stamp.Size, ioLoadRead, about);
        DosClose(file);
        CheckIo(ioLoadClose, about);
        return;
    }
    for (;;) {
        bool atEnd;
        DosAtEnd(file, atEnd);
        CheckIo(ioLoadAtEnd, about);
        if (atEnd) break;
        // A fourth whole record is refused like an incomplete one: the
        // table has no room for it and the program never writes one.
        uint8_t block[RecordSize];
        if (records.Count == MaxRecords) {
            DosReadBlock(file, block, RecordSize);
            CheckRead(file, about);
            EndLoadRead(file, {RefusalCode(rvTooManyRecords), icNone, 0}, RefusalSite(rvTooManyRecords), about);
        }
        DosReadBlock(file, block, RecordSize);
        CheckRead(file, about);
        Loaded.Hash = HashBytes(Loaded.Hash, block, RecordSize);
        ++records.Count;
        DecodeRecord(block, records.Slots[records.Count]);
    }
    DosClose(file);
    CheckIo(ioLoadClose, about);
}

bool ConfigChangedOnDisk()
{
    ZeroName config;
    ZeroTerminated(ConfigFileName, config);
    const IoAbout about = Doing(config, "look at it again", config);
    DosFileStamp stamp;
    DosStampName(config, stamp);
    CheckIo(ioLookAgain, about);
    DiskChange change = ChangeSinceLoad(config, stamp, about);
    // A removal leaves nothing to write over, and what is no file at all
    // the save refuses.
    return change == dcChanged || change == dcLinkElsewhere;
}

void ClearUnusedSlots(ConfigRecords& records)
{
    for (int slot = records.Count + 1; slot <= MaxRecords; ++slot) EmptyRecord(records.Slots[slot]);
}

namespace {

// The names the lock and its failure line are about; they outlive the call.
struct LockNames {
    char Config[256];
    char Target[DosPathSize];  // the file the save replaces
    char Directory[DosPathSize];
    char LockFile[DosPathSize + 16];
};
LockNames Lock;

// The file system's refusal to lock, once the save went on without it.
int UnlockedBy = 0;
char UnlockedNote[2 * DosPathSize + 200];

// Where the lock is: beside the file a link leads to, or beside the name
// itself when it is none (or nothing has it yet: the save makes it there).
void FindLockPlace()
{
    std::snprintf(Lock.Config,
                  sizeof Lock.Config,
                  "%.*s",
                  int(ConfigFileName.Len),
                  reinterpret_cast<const char*>(ConfigFileName.Chars));
    if (DosResolve(Lock.Config, Lock.Target) != 0) std::snprintf(Lock.Target, sizeof Lock.Target, "%s", Lock.Config);
    IoResult = 0;
    DirectoryOf(Lock.Target, Lock.Directory);
    if (std::strcmp(Lock.Directory, ".") == 0)
        std::snprintf(Lock.LockFile, sizeof Lock.LockFile, "%s", SaveLockFileName);
    else
        std::snprintf(Lock.LockFile, sizeof Lock.LockFile, "%s/%s", Lock.Directory, SaveLockFileName);
}

}  // namespace

bool TrySaveLock(int waitMs)
{
    FindLockPlace();
    int unlockedBy;
    DosLockDirectory(Lock.Directory, Lock.Target, waitMs, unlockedBy);
    if (IoResult == DosAccessDenied && IoFailure == icLocked) return false;
    if (IoResult != 0) {
        // Another writer holding the lock is told by the directory, and so
        // is a directory that is gone; anything else by the lock's own file.
        IoStatus failed = LastIoStatus();
        DosFileStamp directory;
        bool gone = DosStampName(Lock.Directory, directory) != 0 || !directory.Found;
        EndWithIoReport(failed, ioSaveLock, Doing(Lock.Config, "save", gone ? Lock.Directory : Lock.LockFile));
    }
    UnlockedBy = unlockedBy;
    return true;
}

void HoldSaveLock()
{
    if (TrySaveLock(SaveLockWaitMs)) return;
    CheckIo(ioSaveLock, Doing(Lock.Config, "save", Lock.Directory));
}

namespace {

// After the lock was taken: a line for the operator when the file system
// gave none (the save then went on unlocked), else nullptr.
const char* UnlockedSaveNote()
{
    if (UnlockedBy == 0) return nullptr;
    char words[80];
    HostWords(words, UnlockedBy);
    const char* directory = std::strcmp(Lock.Directory, ".") == 0 ? "the current directory" : Lock.Directory;
    std::snprintf(UnlockedNote,
                  sizeof UnlockedNote,
                  "configmaker: %s: saved without the lock that keeps two saves apart: the file system of %s "
                  "gives no locks (%s)",
                  Lock.Config,
                  directory,
                  words);
    return UnlockedNote;
}

}  // namespace

SaveOutcome SaveRecords(const ConfigRecords& records)
{
    Outcome.Note[0] = 0;
    Outcome.ExitCode = 0;
    Progress = {};
    HoldSaveLock();
    ZeroTerminated(ConfigFileName, Names.Config);
    ZeroTerminated(BackupFileName, Names.Backup);
    LookAgain();
    // Found gone by a step after the look, the configuration was removed
    // since: the save starts again as for a removal, which no later step
    // can find gone.
    if (!WriteSaveFile(records) || !MakeBackup()) {
        WriteSaveFile(records);
        MakeBackup();
    }
    PutInPlace();
    NoteChange();
    if (const char* unlocked = UnlockedSaveNote()) AddSaveNote(unlocked);
    return Outcome;
}
