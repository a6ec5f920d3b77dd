// SPDX-License-Identifier: MIT
// The configuration file: look for it and its backup, load the records,
// and write them back at the end, keeping the old file as the backup.
#include "app/config_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/dos_files.h"

ConfigRecord RecordTable[MaxRecords + 1];
uint8_t RecordCount = 0;
uint8_t CurrentRecord = 0;
bool ConfigExists = false;
bool BackupExists = false;
ShortText<255> ConfigFileName;
ShortText<255> BackupFileName;
int SaveOutcome = 0;
int SaveLockWaitMs = 10000;
char SaveNote[1024] = "";

namespace {

struct CodeLocation {
    uint16_t Segment;
    uint16_t Offset;
};

// Fixed, so that a report reads the same in every build and names the
// operation that failed.
constexpr CodeLocation IoSiteTable[IoSiteCount] = {
    {0x0000, 0x00D8},  // ioProbeConfig
    {0x0000, 0x00F6},  // ioProbeBackup
    {0x0000, 0x0115},  // ioOpenConfig
    {0x0000, 0x0132},  // ioLoadAtEnd
    {0x0000, 0x0158},  // ioLoadRead
    {0x0000, 0x0167},  // ioTooManyRecords
    {0x0000, 0x0181},  // ioLoadClose
    {0x0000, 0x01B6},  // ioDeleteBackup
    {0x0000, 0x01E9},  // ioCreateConfig
    {0x0000, 0x0201},  // ioKeepModes
    {0x0000, 0x0224},  // ioSaveWrite
    {0x0000, 0x0239},  // ioSaveFlush
    {0x0000, 0x024E},  // ioSaveClose
    {0x0000, 0x0273},  // ioRenameConfig
    {0x0000, 0x0294},  // ioRenameNew
    {0x0000, 0x02B3},  // ioFlushDirectory
    {0x0000, 0x019C},  // ioSaveLock
    {0x0000, 0x01A8},  // ioLookAgain
};

using ZeroName = char[256];

// DOS takes its file names zero-terminated.
void ZeroTerminated(const ShortText<255>& name, ZeroName& out)
{
    std::memcpy(out, name.Chars, name.Len);
    out[name.Len] = 0;
}

// The host's own words for its error, beginning in lower case.
void HostWords(char (&words)[80])
{
    std::snprintf(words, sizeof words, "%s", std::strerror(IoHostError));
    if (words[0] >= 'A' && words[0] <= 'Z') words[0] = char(words[0] - 'A' + 'a');
}

// The last file operation's failure in words: "FILE: cannot VERB: cause",
// the cause naming object, the name the failed call was about.
void DescribeIoFailure(char (&text)[160], const char* file, const char* verb, const char* object)
{
    if (std::strcmp(object, ".") == 0) object = "the current directory";
    char cause[120];
    switch (IoFailure) {
    case icDirectory:
        std::snprintf(cause, sizeof cause, "%s is a directory", object);
        break;
    case icNotAFile:
        std::snprintf(cause, sizeof cause, "%s is not an ordinary file", object);
        break;
    case icReadOnly:
        std::snprintf(cause, sizeof cause, "%s is read-only", object);
        break;
    case icNameTaken:
        std::snprintf(cause, sizeof cause, "%s exists already", object);
        break;
    case icHandles:
        std::snprintf(cause, sizeof cause, "too many files are open");
        break;
    case icShortRead:
        std::snprintf(cause, sizeof cause, "%s ended inside a record", object);
        break;
    case icShortWrite:
        std::snprintf(cause, sizeof cause, "%s took only part of a record", object);
        break;
    case icDanglingLink:
        std::snprintf(cause, sizeof cause, "%s is a symbolic link that leads to no file", object);
        break;
    case icLocked:
        std::snprintf(cause, sizeof cause, "another save holds the lock on %s", object);
        break;
    case icHost: {
        char words[80];
        HostWords(words);
        if (std::strcmp(object, file) == 0)
            std::snprintf(cause, sizeof cause, "%s", words);
        else
            std::snprintf(cause, sizeof cause, "%s: %s", object, words);
        break;
    }
    case icNone:
        std::snprintf(cause, sizeof cause, "DOS error %u", unsigned(IoResult));
        break;
    }
    std::snprintf(text, sizeof text, "%s: cannot %s: %s", file, verb, cause);
}

// What the failed operation was about, for the line in plain words: the
// file the operator knows, what the program was doing, the name the failed
// call was on. Set before each operation that CheckIo tests.
struct Failing {
    const char* File = "";
    const char* Verb = "";
    const char* Object = "";
    // A cause the program knows better than the call, such as a length that
    // is not whole records; "" when the call's own cause says it.
    char Words[120] = "";
    // What else the operator must know, after the cause: "" or "; ...".
    const char* Also = "";
};
Failing About;

void Doing(const char* file, const char* verb, const char* object)
{
    About.File = file;
    About.Verb = verb;
    About.Object = object;
    About.Words[0] = 0;
    About.Also = "";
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
    const char* slash = std::strrchr(target, '/');
    if (slash == nullptr) {
        std::snprintf(Names.SaveFile, sizeof Names.SaveFile, "%s", SaveFileName);
        std::snprintf(Names.Directory, sizeof Names.Directory, ".");
        return true;
    }
    int dirLength = slash == target ? 1 : int(slash - target);
    std::snprintf(Names.Directory, sizeof Names.Directory, "%.*s", dirLength, target);
    int length =
        std::snprintf(Names.SaveFile, sizeof Names.SaveFile, "%.*s/%s", int(slash - target), target, SaveFileName);
    return length < int(sizeof Names.SaveFile);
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
    return a.Link == b.Link && a.NameDevice == b.NameDevice && a.NameInode == b.NameInode;
}

// The file loaded, still with the bytes the load read: read again through
// the name and hashed.
bool SameBytes(const char* config, const DosFileStamp& stamp)
{
    const DosFileStamp& was = Loaded.Stamp;
    // Its time says nothing the bytes do not: the same bytes written again
    // are the same configuration.
    if (!SameFile(stamp, was) || stamp.Size != was.Size) return false;
    DosFile file;
    DosOpenRead(config, file);
    CheckIo(ioLookAgain);
    DosFileStamp opened = stamp;
    DosStampFile(file, opened);
    CheckIo(ioLookAgain);
    uint64_t hash = HashStart;
    bool same = SameFile(opened, was) && opened.Size == was.Size;
    if (same && was.Size > 0) {
        uint8_t bytes[ConfigReadLimit];
        DosReadBlock(file, bytes, int(was.Size));
        CheckIo(ioLookAgain);
        hash = HashBytes(hash, bytes, int(was.Size));
    }
    DosClose(file);
    CheckIo(ioLookAgain);
    return same && hash == Loaded.Hash;
}

DiskChange ChangeSinceLoad(const char* config, const DosFileStamp& stamp)
{
    if (!ConfigExists && SameName(stamp, Loaded.Stamp)) return dcNone;
    if (!stamp.Found) return dcRemoved;
    bool loadedFile = ConfigExists && SameFile(stamp, Loaded.Stamp);
    if (stamp.Link && !loadedFile) return dcLinkElsewhere;
    if (!stamp.Regular) return dcNotAFile;
    if (loadedFile && SameBytes(config, stamp)) return dcNone;
    return dcChanged;
}

// Under the lock, the save acts on what is on disk now, not on what the
// start-up found: another writer may have saved since.
void LookAgain()
{
    const char* config = Names.Config;
    Doing(config, "save", config);
    DosFileStamp stamp;
    DosStampName(config, stamp);
    CheckIo(ioLookAgain);
    Now = OnDisk{};
    Now.Change = ChangeSinceLoad(config, stamp);
    Now.Config = Now.Change == dcNone ? ConfigExists : Now.Change == dcChanged || Now.Change == dcLinkElsewhere;
    Now.OwnName = Now.Change == dcLinkElsewhere;
    Doing(config, "save", Names.Backup);
    DosFindFirst(Names.Backup, Now.Backup);
    CheckIo(ioLookAgain);
}

void AddSaveNote(const char* line)
{
    size_t used = std::strlen(SaveNote);
    if (used > 0 && used + 1 < sizeof SaveNote) SaveNote[used++] = '\n';
    std::snprintf(SaveNote + used, sizeof SaveNote - used, "%.*s", int(sizeof SaveNote - used - 1), line);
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
// new file, the backup made from the configuration, and the previous
// backup, waiting under BackupAsideName.
struct SaveProgress {
    bool NewFile;
    bool NewBackup;
    bool BackupAside;
};
SaveProgress Progress;

// A failed step before the new file is in place: the new file goes, the
// previous backup comes back, so the configuration and its backup are as
// they were; the error stays.
void CheckSave(DosFile& file, IoSite site)
{
    if (IoResult == 0) return;
    uint16_t code = IoResult;
    IoCause cause = IoFailure;
    int hostError = IoHostError;
    if (file != NoDosFile) DosClose(file);
    if (Progress.NewFile) DosRemoveName(Names.SaveFile);
    if (Progress.NewBackup) DosRemoveName(Names.Backup);
    // Should the previous backup not come back, it is not lost: the line
    // says where it is.
    if (Progress.BackupAside && DosReplace(BackupAsideName, Names.Backup) != 0)
        About.Also = "; the previous backup stays as TL_CFG.$$$";
    Progress = {};
    IoResult = code;
    IoFailure = cause;
    IoHostError = hostError;
    CheckIo(site);
}

// A configuration found at start-up that is not there at the save.
void NoteIfGone()
{
    if (IoResult != 0 && IoFailure == icHost && IoHostError == ENOENT)
        std::snprintf(About.Words, sizeof About.Words, "cannot save: %s is gone since it was loaded", About.File);
}

void WriteRecords(DosFile& file)
{
    for (int slot = 1; slot <= CurrentRecord; ++slot) {
        uint8_t block[RecordSize];
        EncodeRecord(RecordTable[slot], block);
        DosWriteBlock(file, block, RecordSize);
        CheckSave(file, ioSaveWrite);
    }
}

// The new file's name could not be formed: nothing has been touched.
void CheckNamesFormed(bool formed)
{
    if (formed) return;
    std::snprintf(About.Words,
                  sizeof About.Words,
                  "cannot save: %s beside the file it links to would need a longer path than the system takes",
                  SaveFileName);
    IoResult = DosPathNotFound;
    CheckIo(ioCreateConfig);
}

// The new records go to a file of their own, made new beside the file they
// will replace, with its modes and owner; nothing else is touched until
// they are all on the disk. When there is no configuration, its name must
// be free for an ordinary file. A link that does not lead to the file
// loaded is never followed: the new file goes beside the link, with the
// modes of the file loaded.
void WriteSaveFile()
{
    DosFile file = NoDosFile;
    const char* config = Names.Config;
    if (Now.OwnName) {
        CheckNamesFormed(NamesBeside(config));
    } else if (Now.Config) {
        Doing(config, "save", config);
        DosResolve(config, Names.Target);
        NoteIfGone();
        CheckIo(ioCreateConfig);
        CheckNamesFormed(NamesBeside(Names.Target));
        // Another version put in place during the edit is replaced only as
        // the load would have opened it: not when it is read-only.
        if (Now.Change == dcChanged) DosCanCreate(Names.Target);
        CheckIo(ioCreateConfig);
    } else {
        CheckNamesFormed(NamesBeside(config));
        Doing(config, "save", config);
        DosCanCreate(config);
        CheckIo(ioCreateConfig);
    }
    Doing(config, "save", Names.SaveFile);
    DosCreateNew(Names.SaveFile, file);
    Progress.NewFile = IoResult == 0;
    CheckSave(file, ioCreateConfig);
    if (Now.OwnName) {
        if (ConfigExists) DosKeepStampedModes(file, Loaded.Stamp);
        CheckSave(file, ioKeepModes);
    } else if (Now.Config) {
        // Its modes are the configuration's, which must still be an
        // ordinary file.
        Doing(config, "save", Names.Target);
        DosKeepModes(file, Names.Target);
        NoteIfGone();
        CheckSave(file, ioKeepModes);
        Doing(config, "save", Names.SaveFile);
    }
    WriteRecords(file);
    DosFlush(file);
    CheckSave(file, ioSaveFlush);
    DosClose(file);
    CheckSave(file, ioSaveClose);
}

// The old backup is set aside and the old configuration becomes the backup:
// a second name for it, or where the file system has none, a copy on the
// disk; a link replaced as a name is kept as a link. The configuration
// itself stays in place throughout. A configuration removed during the edit
// leaves no version to keep, and the backup stays.
void MakeBackup()
{
    DosFile none = NoDosFile;
    const char* config = Names.Config;
    if (Now.Change == dcRemoved) return;
    // A link named the backup goes as a name; what it leads to stays.
    if (Now.Backup) {
        // Its waiting name must be free (an interrupted save may have left
        // something under it).
        Doing(config, "save", BackupAsideName);
        DosRemoveName(BackupAsideName);
        CheckSave(none, ioDeleteBackup);
        Doing(config, "save", Names.Backup);
        DosSetAside(Names.Backup, BackupAsideName);
        Progress.BackupAside = IoResult == 0;
    } else {
        Doing(config, "save", Names.Backup);
        DosDeleteLink(Names.Backup);
    }
    CheckSave(none, ioDeleteBackup);
    if (!Now.Config) return;
    if (Now.OwnName) {
        DosCopyLink(config, Names.Backup);
        Progress.NewBackup = IoResult == 0;
        CheckSave(none, ioRenameConfig);
        return;
    }
    bool noLinks;
    DosLink(Names.Target, Names.Backup, noLinks);
    if (noLinks) DosCopy(Names.Target, Names.Backup);
    Progress.NewBackup = IoResult == 0;
    CheckSave(none, ioRenameConfig);
}

// The records are in place, but a last step failed, in words for the
// operator, told after the screen is handed back.
void DescribeUnconfirmed(const char* what, const char* object)
{
    char words[80];
    if (IoFailure == icHost)
        HostWords(words);
    else if (IoFailure == icDirectory)
        std::snprintf(words, sizeof words, "it is a directory");
    else
        std::snprintf(words, sizeof words, "DOS error %u", unsigned(IoResult));
    char name[300];
    if (std::strcmp(object, ".") == 0)
        std::snprintf(name, sizeof name, "the current directory");
    else
        std::snprintf(name, sizeof name, "the directory %s", object);
    char line[600];
    if (std::strcmp(what, "flush") == 0)
        std::snprintf(line,
                      sizeof line,
                      "configmaker: %s: saved, but flushing %s failed (%s): the save may not last through a power loss",
                      About.File,
                      name,
                      words);
    else
        std::snprintf(line,
                      sizeof line,
                      "configmaker: %s: saved, but the previous backup, set aside as %s, could not be removed (%s)",
                      About.File,
                      BackupAsideName,
                      words);
    AddSaveNote(line);
    SaveOutcome = SaveUnconfirmedExitCode;
}

// Only the first such failure is told.
void NoteUnconfirmed(const char* what, const char* object)
{
    if (IoResult == 0) return;
    if (SaveOutcome == 0) DescribeUnconfirmed(what, object);
    IoResult = 0;
}

// Commits a directory's entries; a failure leaves the save done but not
// confirmed.
void FlushDirectory(const char* directory)
{
    DosFlushDirectory(directory);
    NoteUnconfirmed("flush", directory);
}

// The new file replaces the configuration in one step, so that the name is
// the old or the new file at every moment, even across a crash.
void PutInPlace()
{
    DosFile none = NoDosFile;
    const char* config = Names.Config;
    Doing(config, "save", Names.Target);
    if (Now.OwnName)
        DosReplaceName(Names.SaveFile, Names.Target);
    else if (Now.Config)
        DosReplace(Names.SaveFile, Names.Target);
    else
        DosRename(Names.SaveFile, Names.Target);
    CheckSave(none, ioRenameNew);
    // The records are saved. The previous backup goes, or what an
    // interrupted save left under its waiting name (left alone when it
    // cannot go: it is none of this save's).
    bool aside = Progress.BackupAside;
    Progress = {};
    DosRemoveName(BackupAsideName);
    if (!aside) IoResult = 0;
    NoteUnconfirmed("remove", BackupAsideName);
    FlushDirectory(Names.Directory);
    // The backup's entry is in the current directory.
    if (std::strcmp(Names.Directory, ".") != 0) FlushDirectory(".");
}

// A record cut short is a file whose length the load refuses: the words
// name the length (the read's own cause is kept if the length is whole).
void NoteWhyShort(DosFile file)
{
    if (IoResult != DosShortRead) return;
    uint16_t code = IoResult;
    IoCause cause = IoFailure;
    uint64_t size;
    DosFileSize(file, size);
    if (IoResult == 0) {
        char words[80];
        DescribeRefusal(words, JudgeFileSize(size), size);
        std::snprintf(About.Words, sizeof About.Words, "%s", words);
    }
    IoResult = code;
    IoFailure = cause;
}

}  // namespace

void FormatIoReport(char (&line)[40], uint16_t code, IoSite site)
{
    const CodeLocation& at = IoSiteTable[site];
    std::snprintf(line,
                  sizeof line,
                  "Runtime error %03u at %04X:%04X.\r\n",
                  unsigned(code),
                  unsigned(at.Segment),
                  unsigned(at.Offset));
}

void CheckIo(IoSite site)
{
    if (IoResult == 0) return;
    uint16_t code = IoResult;
    char line[40];
    FormatIoReport(line, code, site);
    char words[160];
    if (About.Words[0] != 0)
        std::snprintf(words, sizeof words, "%s: %s", About.File, About.Words);
    else
        DescribeIoFailure(words, About.File, About.Verb, About.Object);
    char note[260];
    std::snprintf(note, sizeof note, "configmaker: %s%s", words, About.Also);
    IoResult = 0;
    DosCloseAll();
    EndWithReport(line, code & 0xFF, note);
}

// Not finding a file is an answer; failing to look is reported at once,
// before the editor, so that the save never acts on a wrong answer.
void ProbeFiles()
{
    ZeroName name;
    ZeroTerminated(ConfigFileName, name);
    Doing(name, "look for it", name);
    DosFindFirst(name, ConfigExists);
    CheckIo(ioProbeConfig);
    // A link that leads nowhere is a configuration that cannot be loaded,
    // not one that is absent: the save would have no file to replace.
    if (!ConfigExists) {
        Doing(name, "load", name);
        DosRefuseDanglingLink(name);
        CheckIo(ioProbeConfig);
    }
    ZeroTerminated(BackupFileName, name);
    Doing(name, "look for it", name);
    DosFindFirst(name, BackupExists);
    CheckIo(ioProbeBackup);
}

void LoadRecords()
{
    RecordCount = 0;
    CurrentRecord = 0;
    ZeroName name;
    ZeroTerminated(ConfigFileName, name);
    Loaded.Hash = HashStart;
    Doing(name, "look for it", name);
    DosStampName(name, Loaded.Stamp);
    CheckIo(ioProbeConfig);
    if (!ConfigExists) return;
    Doing(name, "load", name);
    DosFile file;
    DosOpenReadWrite(name, file);
    CheckIo(ioOpenConfig);
    DosStampFile(file, Loaded.Stamp);
    CheckIo(ioOpenConfig);
    for (;;) {
        bool atEnd;
        DosAtEnd(file, atEnd);
        CheckIo(ioLoadAtEnd);
        if (atEnd) break;
        // A fourth whole record is refused like an incomplete one: the
        // table has no room for it and the program never writes one.
        uint8_t block[RecordSize];
        if (CurrentRecord == MaxRecords) {
            DosReadBlock(file, block, RecordSize);
            NoteWhyShort(file);
            CheckIo(ioLoadRead);
            IoResult = RefusalCode(rvTooManyRecords);
            NoteWhyShort(file);
            CheckIo(RefusalSite(rvTooManyRecords));
        }
        DosReadBlock(file, block, RecordSize);
        NoteWhyShort(file);
        CheckIo(ioLoadRead);
        Loaded.Hash = HashBytes(Loaded.Hash, block, RecordSize);
        ++CurrentRecord;
        DecodeRecord(block, RecordTable[CurrentRecord]);
    }
    DosClose(file);
    CheckIo(ioLoadClose);
    RecordCount = CurrentRecord;
}

void ClearUnusedSlots()
{
    for (int slot = CurrentRecord + 1; slot <= MaxRecords; ++slot) EmptyRecord(RecordTable[slot]);
}

namespace {

// The names the lock's failure line is about; they outlive the call.
ZeroName LockedConfig;
char LockedDirectoryName[DosPathSize];

void DirectoryOf(const char* name, char (&directory)[DosPathSize])
{
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr)
        std::snprintf(directory, sizeof directory, ".");
    else
        std::snprintf(directory, sizeof directory, "%.*s", slash == name ? 1 : int(slash - name), name);
}

}  // namespace

void HoldSaveLock()
{
    ZeroTerminated(ConfigFileName, LockedConfig);
    DirectoryOf(LockedConfig, LockedDirectoryName);
    Doing(LockedConfig, "save", LockedDirectoryName);
    DosLockDirectory(LockedDirectoryName, SaveLockWaitMs);
    CheckIo(ioSaveLock);
}

void SaveRecords()
{
    SaveNote[0] = 0;
    SaveOutcome = 0;
    Progress = {};
    HoldSaveLock();
    ZeroTerminated(ConfigFileName, Names.Config);
    ZeroTerminated(BackupFileName, Names.Backup);
    LookAgain();
    WriteSaveFile();
    MakeBackup();
    PutInPlace();
    NoteChange();
}

// --- Record bytes ---------------------------------------------------------------

RecordsVerdict JudgeFileSize(uint64_t size)
{
    // The load reads record by record: a fourth whole record is refused
    // before anything behind it is looked at.
    if (size >= uint64_t(MaxRecords + 1) * RecordSize) return rvTooManyRecords;
    if (size % RecordSize != 0) return rvPartialRecord;
    return rvWhole;
}

uint16_t RefusalCode(RecordsVerdict verdict) { return verdict == rvWhole ? 0 : DosShortRead; }

IoSite RefusalSite(RecordsVerdict verdict) { return verdict == rvTooManyRecords ? ioTooManyRecords : ioLoadRead; }

void DescribeRefusal(char (&text)[80], RecordsVerdict verdict, uint64_t size)
{
    text[0] = 0;
    if (verdict == rvPartialRecord)
        std::snprintf(text,
                      sizeof text,
                      "%llu bytes is not a whole number of %d-byte records",
                      (unsigned long long)size,
                      RecordSize);
    else if (verdict == rvTooManyRecords)
        std::snprintf(text,
                      sizeof text,
                      "%llu bytes is more than %d records of %d bytes",
                      (unsigned long long)size,
                      int(MaxRecords),
                      RecordSize);
}

void DecodeRecord(const uint8_t (&bytes)[RecordSize], ConfigRecord& record)
{
    std::memcpy(&record, bytes, RecordSize);
    ClampLengths(record);
}

void EncodeRecord(const ConfigRecord& record, uint8_t (&bytes)[RecordSize])
{
    ConfigRecord copy = record;
    ClampLengths(copy);
    for (int f = 0; f < fieldCount; ++f) {
        FieldText field = FieldOf(copy, RecordField(f));
        std::memset(field.Chars + *field.Len, 0, size_t(field.Capacity - *field.Len));
    }
    std::memcpy(bytes, &copy, RecordSize);
}

void DecodeRecords(const uint8_t* bytes, uint64_t size, DecodedRecords& out)
{
    out.Verdict = JudgeFileSize(size);
    out.Count = 0;
    if (out.Verdict != rvWhole) return;
    for (; out.Count < size / RecordSize; ++out.Count) {
        uint8_t block[RecordSize];
        std::memcpy(block, bytes + out.Count * RecordSize, RecordSize);
        DecodeRecord(block, out.Records[out.Count]);
    }
}

void EncodeRecords(const ConfigRecord* records, uint8_t count, uint8_t* bytes)
{
    for (int i = 0; i < count; ++i) {
        uint8_t block[RecordSize];
        EncodeRecord(records[i], block);
        std::memcpy(bytes + i * RecordSize, block, RecordSize);
    }
}

namespace {

// Ends a read that only looks: the code and site the editor would report.
void ReadFailed(ConfigFileBytes& out, const char* name, IoSite site)
{
    out.Code = IoResult;
    out.Site = site;
    DescribeIoFailure(out.Reason, name, "load", name);
}

// The open failed: the answer the editor's start-up search and load give
// for that name. No such file, or none that is ordinary, is not found; a
// link that leads nowhere, and a failure the search would meet as well, are
// the search's; anything else is the open's.
void NotOpened(ConfigFileBytes& out, const char* name)
{
    if (IoFailure == icDirectory || IoFailure == icNotAFile) {
        out.Other = IoFailure;
        return;
    }
    if (IoFailure == icHost && IoHostError == ENOENT) {
        DosRefuseDanglingLink(name);
        if (IoResult != 0) ReadFailed(out, name, ioProbeConfig);
        return;
    }
    uint16_t code = IoResult;
    IoCause cause = IoFailure;
    int hostError = IoHostError;
    bool found;
    DosFindFirst(name, found);
    if (IoResult != 0) return ReadFailed(out, name, ioProbeConfig);
    IoResult = code;
    IoFailure = cause;
    IoHostError = hostError;
    ReadFailed(out, name, ioOpenConfig);
}

}  // namespace

void ReadConfigFile(const char* name, ConfigFileBytes& out)
{
    out.Found = false;
    out.Other = icNone;
    out.Code = 0;
    out.Site = ioOpenConfig;
    out.Size = 0;
    out.Held = 0;
    out.Reason[0] = 0;
    // Opened first, then judged by what was opened: nothing swapped in
    // under the name can make the read wait.
    DosFile file;
    DosOpenRead(name, file);
    if (IoResult != 0) return NotOpened(out, name);
    out.Found = true;
    DosFileSize(file, out.Size);
    if (IoResult == 0) {
        out.Held = out.Size < uint64_t(ConfigReadLimit) ? int(out.Size) : ConfigReadLimit;
        if (out.Held > 0) DosReadBlock(file, out.Bytes, out.Held);
        if (IoResult != 0) ReadFailed(out, name, ioLoadRead);
    } else {
        ReadFailed(out, name, ioLoadAtEnd);
    }
    uint16_t failed = out.Code;
    DosClose(file);
    if (failed != 0) return;
    if (IoResult != 0) return ReadFailed(out, name, ioLoadClose);
    RecordsVerdict verdict = JudgeFileSize(out.Size);
    if (verdict == rvWhole) return;
    out.Code = RefusalCode(verdict);
    out.Site = RefusalSite(verdict);
    char words[80];
    DescribeRefusal(words, verdict, out.Size);
    std::snprintf(out.Reason, sizeof out.Reason, "%s: %s", name, words);
}
