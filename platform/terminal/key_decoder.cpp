// SPDX-License-Identifier: MIT
#include "platform/terminal/key_decoder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/pc/cp437.h"
#include "platform/pc/key_tables.h"
#include "platform/pc/pc_keyboard.h"

namespace {

// Once ESC [ or ESC O (or the start of one of the terminal's key strings) has
// come, the rest of the sequence may take this long per byte: a slow serial
// or ssh link splits a sequence across reads, and delivering the pieces as
// Esc and letters would act on keys nobody pressed.
constexpr int SequenceTimeoutMs = 1000;

// Longer than any key sequence; a runaway one is swallowed to its end.
constexpr int MaxSequenceLen = 32;
// Decoded keys not yet taken. The PC keyboard buffer held 15; a paste holds
// more, and KeyDecoder::Room lets the console read no more than fits.
constexpr int KeyQueueSize = 1024;

constexpr uint8_t Esc = 27;

// A key made of every byte not yet claimed by a key before it.
constexpr int AllUnclaimed = INT32_MAX;

struct PcKey {
    uint8_t Len;
    uint8_t Bytes[2];
    KeySentBytes Sent;  // what the terminal sent for it
};

enum SequenceStatus : uint8_t { seqIncomplete, seqComplete, seqBroken };

struct Params {
    int Count = 0;
    int Value[4] = {};
};

}  // namespace

struct KeyDecoderState {
    bool Utf8 = false;
    TerminalKeys Terminal;  // the strings the terminal's own keys send

    // The escape sequence being read: Seq[0] is ESC, and SeqMs the arrival of
    // its last byte.
    uint8_t Seq[MaxSequenceLen];
    int SeqLen = 0;
    int64_t SeqMs = 0;
    bool Discarding = false;  // the rest of a runaway sequence

    // The UTF-8 character being read: its bits so far, continuation bytes
    // still to come and the range the next one must be in (which rules out
    // overlong forms, surrogates and code points past U+10FFFF).
    uint32_t CodePoint = 0;
    int Utf8Left = 0;
    uint8_t NextMin = 0, NextMax = 0;
    bool Utf8Alt = false;
    int64_t Utf8Ms = 0;

    bool AfterCr = false;
    int64_t CrMs = 0;

    // Bytes fed since the last key was queued: what the next key is made of.
    KeySentBytes Unclaimed = {};
    KeySentBytes LastTaken = {};  // what made the key TakeKey last gave

    PcKey Queue[KeyQueueSize];
    int Head = 0;
    int Count = 0;

    KeyboardAnswers Answers;  // set as answers come, cleared by TakeAnswers
};

namespace {

void DecodeByte(KeyDecoderState* d, uint8_t b, int64_t nowMs);

// The CP437 code of a typed character, -1 when CP437 has none. The PC's
// pictures for the codes 1..31 (the smileys, arrows...) are glyphs, not
// characters a keyboard types: a typed U+263A is no key.
int TypedCp437(uint32_t codePoint)
{
    int code = UnicodeToCp437(static_cast<char32_t>(codePoint));
    return code >= 0x20 ? code : -1;
}

// The first n of the unclaimed bytes go to key; the rest wait for the next.
void ClaimSent(KeyDecoderState* d, int n, KeySentBytes* key)
{
    KeySentBytes& u = d->Unclaimed;
    if (n > u.Count) n = u.Count;
    int kept = n < u.Kept ? n : u.Kept;
    *key = KeySentBytes{};
    std::memcpy(key->Bytes, u.Bytes, size_t(kept));
    key->Kept = kept;
    key->Count = n;
    std::memmove(u.Bytes, u.Bytes + kept, size_t(u.Kept - kept));
    u.Kept -= kept;
    u.Count -= n;
}

// A full queue drops the key, as a full PC keyboard buffer does. It is made
// of all the bytes unclaimed, or of the first sentLen of them.
void PushKey(KeyDecoderState* d, PcKey key, int sentLen = AllUnclaimed)
{
    ClaimSent(d, sentLen, &key.Sent);
    if (d->Count == KeyQueueSize) return;
    d->Queue[(d->Head + d->Count) % KeyQueueSize] = key;
    ++d->Count;
}

void PushPlain(KeyDecoderState* d, uint8_t ch) { PushKey(d, PcKey{.Len = 1, .Bytes = {ch, 0}, .Sent = {}}); }

// Esc, for the first ESC of those pending alone: the bytes after it are
// judged anew.
void PushFirstEsc(KeyDecoderState* d) { PushKey(d, PcKey{.Len = 1, .Bytes = {Esc, 0}, .Sent = {}}, 1); }
void PushScan(KeyDecoderState* d, uint8_t scan) { PushKey(d, PcKey{.Len = 2, .Bytes = {0, scan}, .Sent = {}}); }
void PushNamed(KeyDecoderState* d, NamedKey key, uint8_t mods) { PushScan(d, ScanCodeFor(key, mods)); }

// A control byte or a character as the PC keyboard gives it.
void PushCharacter(KeyDecoderState* d, uint8_t ch)
{
    switch (ch) {
    case 0:
        PushScan(d, NoCodeScan);
        break;  // a NUL byte would read as an extended key
    case 8:
    case 0x7F:
        PushPlain(d, 8);
        break;
    case 10:
    case 13:
        PushPlain(d, 13);
        break;
    default:
        PushPlain(d, ch);
        break;
    }
}

// ESC before a key is how most terminals send Alt (xterm's metaSendsEscape,
// rxvt, PuTTY, the Linux console).
void PushAltChar(KeyDecoderState* d, uint8_t ch)
{
    switch (ch) {
    case ' ':
        PushPlain(d, ' ');
        return;  // the PC ignores Alt on the space bar
    case 8:
    case 0x7F:
        PushScan(d, scanAltBackspace);
        return;
    case 9:
        PushScan(d, scanAltTab);
        return;
    case 10:
    case 13:
        PushScan(d, scanAltEnter);
        return;
    default:
        break;
    }
    uint8_t scan = AltScanForChar(ch);
    PushScan(d, scan != 0 ? scan : NoCodeScan);
}

// Ctrl with a key of the digit row: the PC has control characters for three
// of them (Ctrl-2 is its NUL, Ctrl-6 RS, Ctrl-minus US); the others are left
// as the character, as the legacy encodings send them.
uint8_t CtrlOfNonLetter(uint8_t ch)
{
    switch (ch) {
    case '2':
        return 0;
    case '6':
        return 30;
    case '-':
        return 31;
    default:
        return ch;
    }
}

// A character that came with modifiers (keypad keys, xterm's
// modifyOtherKeys and the CSI u form): Alt wins, then Ctrl.
void PushModifiedChar(KeyDecoderState* d, int code, uint8_t mods)
{
    if (code < 0 || code > 0x10FFFF) return;
    if (code >= 0x80) {
        int cp437 = (mods & (ModAlt | ModMeta)) ? -1 : TypedCp437(static_cast<uint32_t>(code));
        if (cp437 < 0)
            PushScan(d, NoCodeScan);
        else
            PushPlain(d, static_cast<uint8_t>(cp437));
        return;
    }
    uint8_t ch = static_cast<uint8_t>(code);
    // Tab with a modifier is the PC's Shift-Tab, Ctrl-Tab or Alt-Tab (kitty
    // sends Shift-Tab as ESC [ 9 ; 2 u).
    if (ch == 9 && (mods & (ModShift | ModCtrl | ModAlt | ModMeta))) {
        PushNamed(d, keyBackTab, mods);
        return;
    }
    if (mods & (ModAlt | ModMeta))
        PushAltChar(d, ch);
    else if ((mods & ModCtrl) && ch >= 0x40 && ch <= 0x7E)
        PushCharacter(d, ch & 0x1F);
    else if (mods & ModCtrl)
        PushCharacter(d, CtrlOfNonLetter(ch));
    else
        PushCharacter(d, ch);
}

// The kitty protocol's keypad keys (with Num Lock off, or the operators) are
// numbers of their own in Unicode's private use area, KP_0 first; each is the
// key the keypad sends in the other forms.
constexpr int KittyKeypadFirst = 57399;
constexpr int KittyKeypadLast = 57427;

void PushKittyKeypad(KeyDecoderState* d, int code, uint8_t mods)
{
    // From KP_0: ten digits, then . / * - + Enter = , then Left Right Up Down
    // PgUp PgDn Home End Ins Del and Begin (the 5 without Num Lock, which the
    // PC gives no key for).
    static constexpr char Chars[] = "0123456789./*-+\r=,";
    static constexpr NamedKey Named[] = {
        keyLeft, keyRight, keyUp, keyDown, keyPgUp, keyPgDn, keyHome, keyEnd, keyIns, keyDel};
    int i = code - KittyKeypadFirst;
    constexpr int CharCount = int(sizeof Chars) - 1;
    if (i < CharCount)
        PushModifiedChar(d, Chars[i], mods);
    else if (i - CharCount < int(std::size(Named)))
        PushNamed(d, Named[i - CharCount], mods);
}

uint8_t ModsFromParam(int modifier) { return modifier > 1 ? static_cast<uint8_t>((modifier - 1) & 0x0F) : 0; }

const TerminalKey* ExactKey(const KeyDecoderState* d, const uint8_t* bytes, int len)
{
    const TerminalKeys& keys = d->Terminal;
    for (int i = 0; i < keys.Count; ++i)
        if (keys.Keys[i].Len == len && std::memcmp(keys.Keys[i].Bytes, bytes, size_t(len)) == 0) return &keys.Keys[i];
    return nullptr;
}

bool IsKeyPrefix(const KeyDecoderState* d, const uint8_t* bytes, int len)
{
    const TerminalKeys& keys = d->Terminal;
    for (int i = 0; i < keys.Count; ++i)
        if (keys.Keys[i].Len > len && std::memcmp(keys.Keys[i].Bytes, bytes, size_t(len)) == 0) return true;
    return false;
}

// Numeric parameters separated by ';'. Anything else (private markers like
// '?' or '<', sub-parameters, intermediates) belongs to no key we know.
bool ParseParams(const uint8_t* p, int len, Params* out)
{
    int value = 0;
    bool any = false;
    for (int i = 0; i < len; ++i) {
        if (p[i] >= '0' && p[i] <= '9') {
            value = value < 100000 ? value * 10 + (p[i] - '0') : value;
            any = true;
        } else if (p[i] == ';') {
            if (out->Count == 4) return false;
            out->Value[out->Count++] = value;
            value = 0;
            any = true;
        } else {
            return false;
        }
    }
    if (any) {
        if (out->Count == 4) return false;
        out->Value[out->Count++] = value;
    }
    return true;
}

bool AllDigits(const uint8_t* p, int len)
{
    for (int i = 0; i < len; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return len > 0;
}

// body is ESC and what followed it.
SequenceStatus StatusOf(const KeyDecoderState* d, const uint8_t* body, int n)
{
    uint8_t last = body[n - 1];
    if (body[1] == '[') {
        if (n == 2) return seqIncomplete;
        if (body[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
            if (n == 3) return seqIncomplete;
            return last >= 0x20 && last <= 0x7E ? seqComplete : seqBroken;
        }
        if (last >= 0x40 && last <= 0x7E) return seqComplete;
        // rxvt ends its Shift forms with '$', which the grammar calls an
        // intermediate: ESC [ 3 $ is Shift-Del (docs/TERMINALS.md, rxvt).
        if (last == '$' && AllDigits(body + 2, n - 3)) return seqComplete;
        if (last >= 0x20 && last <= 0x3F) return seqIncomplete;
        return seqBroken;
    }
    if (body[1] == 'O') {
        if (n == 2) return seqIncomplete;
        if (last >= 0x40 && last <= 0x7E) return seqComplete;
        if ((last >= '0' && last <= '9') || last == ';') return seqIncomplete;
        return seqBroken;
    }
    if (IsKeyPrefix(d, body, n)) return seqIncomplete;
    return n == 2 ? seqComplete : seqBroken;
}

// ESC [ n ~ and rxvt's ESC [ n ^ (Ctrl), $ (Shift), @ (Ctrl-Shift). The
// terminal's own string for ESC [ n ~ says which key n is, where it has one.
void FinishNumbered(KeyDecoderState* d, const Params& p, uint8_t final, uint8_t mods)
{
    if (final == '~' && p.Count == 3 && p.Value[0] == 27) {  // xterm modifyOtherKeys
        PushModifiedChar(d, p.Value[2], mods | ModsFromParam(p.Value[1]));
        return;
    }
    if (p.Count == 0) return;
    int number = p.Value[0];
    NamedKey key;
    uint8_t keyMods = 0;
    uint8_t plain[8] = {Esc, '['};
    int len = 2;
    if (number >= 10) plain[len++] = static_cast<uint8_t>('0' + number / 10 % 10);
    plain[len++] = static_cast<uint8_t>('0' + number % 10);
    plain[len++] = '~';
    const TerminalKey* own = number < 100 ? ExactKey(d, plain, len) : nullptr;
    if (own != nullptr) {
        key = own->Key;
        keyMods = own->Mods;
    } else if (!KeyForCsiNumber(number, &key, &keyMods)) {
        return;
    }
    if (final == '^') mods |= ModCtrl;
    if (final == '$') mods |= ModShift;
    if (final == '@') mods |= ModCtrl | ModShift;
    if (final == '~' && p.Count >= 2) mods |= ModsFromParam(p.Value[1]);
    PushNamed(d, key, keyMods | mods);
}

// ESC [ ? flags u answers the kitty protocol's question, ESC [ > 4 ; level m
// xterm's modifyOtherKeys one. Other private forms (a late answer to some
// other question) are swallowed like any sequence of no key.
void NoteAnswer(KeyDecoderState* d, const uint8_t* params, int len, uint8_t marker, uint8_t final)
{
    Params p;
    if (!ParseParams(params, len, &p)) return;
    if (marker == '?' && final == 'u' && p.Count == 1) {
        d->Answers.Kitty = true;
        d->Answers.KittyFlags = p.Value[0];
    } else if (marker == '>' && final == 'm' && p.Count == 2 && p.Value[0] == 4) {
        d->Answers.OtherKeys = true;
        d->Answers.OtherKeysLevel = p.Value[1];
    }
}

void FinishCsi(KeyDecoderState* d, const uint8_t* body, int n, uint8_t mods)
{
    uint8_t final = body[n - 1];
    if (body[2] == '[') {
        if (final >= 'A' && final <= 'E') PushNamed(d, static_cast<NamedKey>(keyF1 + final - 'A'), mods);
        return;
    }
    if (body[2] == '?' || body[2] == '>') {
        // An ESC before an answer was an Esc typed just before it came.
        if (mods & ModAlt) PushPlain(d, Esc);
        NoteAnswer(d, body + 3, n - 4, body[2], final);
        return;
    }
    Params p;
    if (!ParseParams(body + 2, n - 3, &p)) return;
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        FinishNumbered(d, p, final, mods);
        return;
    }
    if (final == 'u') {  // CSI code ; modifier u
        if (p.Count == 0) return;
        uint8_t keyMods = mods | (p.Count >= 2 ? ModsFromParam(p.Value[1]) : 0);
        if (p.Value[0] >= KittyKeypadFirst && p.Value[0] <= KittyKeypadLast)
            PushKittyKeypad(d, p.Value[0], keyMods);
        else
            PushModifiedChar(d, p.Value[0], keyMods);
        return;
    }
    // ESC [ row ; column R with a row above 1 is a cursor-position report
    // (the UTF-8 probe's answer, come late), no key: xterm's F3 with
    // modifiers is always ESC [ 1 ; modifier R.
    if (final == 'R' && p.Count == 2 && p.Value[0] > 1) return;
    NamedKey key;
    uint8_t keyMods;
    if (!KeyForFinal(final, false, &key, &keyMods)) return;
    // ESC [ 1 ; 5 C; some terminals leave out the 1.
    if (p.Count >= 1) mods |= ModsFromParam(p.Value[p.Count - 1]);
    PushNamed(d, key, keyMods | mods);
}

// ESC O X, ESC O 5 X and ESC O 1 ; 5 X.
void FinishSs3(KeyDecoderState* d, const uint8_t* body, int n, uint8_t mods)
{
    uint8_t final = body[n - 1];
    Params p;
    if (!ParseParams(body + 2, n - 3, &p)) return;
    if (p.Count >= 1) mods |= ModsFromParam(p.Value[p.Count - 1]);
    NamedKey key;
    uint8_t keyMods;
    if (KeyForFinal(final, true, &key, &keyMods)) {
        PushNamed(d, key, keyMods | mods);
        return;
    }
    uint8_t ch = KeypadChar(final);
    if (ch != 0) PushModifiedChar(d, ch, mods);
}

// A complete sequence that is none of the terminal's own strings. What no
// convention names is swallowed.
void FinishSequence(KeyDecoderState* d, const uint8_t* body, int n, uint8_t mods)
{
    if (body[1] == '[')
        FinishCsi(d, body, n, mods);
    else if (body[1] == 'O')
        FinishSs3(d, body, n, mods);
    else
        PushAltChar(d, body[1]);
}

void StartUtf8(KeyDecoderState* d, uint8_t b, bool alt, int64_t nowMs)
{
    d->NextMin = 0x80;
    d->NextMax = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        d->Utf8Left = 1;
        d->CodePoint = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        d->Utf8Left = 2;
        d->CodePoint = b & 0x0F;
        if (b == 0xE0) d->NextMin = 0xA0;
        if (b == 0xED) d->NextMax = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        d->Utf8Left = 3;
        d->CodePoint = b & 0x07;
        if (b == 0xF0) d->NextMin = 0x90;
        if (b == 0xF4) d->NextMax = 0x8F;
    } else {
        PushScan(d, NoCodeScan);  // a stray continuation byte or no lead byte at all
        return;
    }
    d->Utf8Alt = alt;
    d->Utf8Ms = nowMs;
}

void Utf8Byte(KeyDecoderState* d, uint8_t b, int64_t nowMs)
{
    if (b < d->NextMin || b > d->NextMax) {
        // The character broke off: one no-code key for it, and the byte is read
        // afresh (it may be an ASCII key or the next character's lead).
        d->Utf8Left = 0;
        PushKey(d, PcKey{.Len = 2, .Bytes = {0, NoCodeScan}, .Sent = {}}, d->Unclaimed.Count - 1);
        DecodeByte(d, b, nowMs);
        return;
    }
    d->CodePoint = (d->CodePoint << 6) | (b & 0x3F);
    d->NextMin = 0x80;
    d->NextMax = 0xBF;
    d->Utf8Ms = nowMs;
    if (--d->Utf8Left > 0) return;
    int cp437 = d->Utf8Alt ? -1 : TypedCp437(d->CodePoint);
    if (cp437 < 0)
        PushScan(d, NoCodeScan);
    else
        PushPlain(d, static_cast<uint8_t>(cp437));
}

void DropFirstSequenceByte(KeyDecoderState* d)
{
    std::memmove(d->Seq, d->Seq + 1, size_t(d->SeqLen - 1));
    --d->SeqLen;
}

void SequenceByte(KeyDecoderState* d, uint8_t b, int64_t nowMs)
{
    d->SeqMs = nowMs;
    // ESC ESC then something that starts no sequence: the first ESC was the
    // Esc key, and the second starts anew. ESC ESC [ ... is Alt with that key
    // (rxvt and PuTTY send Alt-F1 as ESC ESC [ 1 1 ~).
    if (d->SeqLen == 2 && d->Seq[1] == Esc && b != '[' && b != 'O') {
        PushFirstEsc(d);
        DropFirstSequenceByte(d);
    }
    if (d->SeqLen == 1 && b >= 0x80) {  // Alt with a non-ASCII key: no PC code
        d->SeqLen = 0;
        if (d->Utf8)
            StartUtf8(d, b, true, nowMs);
        else
            PushScan(d, NoCodeScan);
        return;
    }
    d->Seq[d->SeqLen++] = b;
    int start = d->Seq[1] == Esc ? 1 : 0;
    const uint8_t* body = d->Seq + start;
    int n = d->SeqLen - start;
    if (n == 1) return;  // ESC ESC: wait for what follows
    uint8_t mods = start == 1 ? ModAlt : 0;
    if (const TerminalKey* key = ExactKey(d, body, n)) {
        d->SeqLen = 0;
        PushNamed(d, key->Key, key->Mods | mods);
        return;
    }
    switch (StatusOf(d, body, n)) {
    case seqIncomplete:
        if (d->SeqLen == MaxSequenceLen) {
            d->SeqLen = 0;
            d->Discarding = true;
        }
        return;
    case seqComplete:
        d->SeqLen = 0;
        FinishSequence(d, body, n, mods);
        return;
    case seqBroken:
        // A control byte or a non-ASCII byte cuts the sequence off; it is read
        // afresh (an ESC starts the next sequence). The cut-off part is lost.
        d->SeqLen = 0;
        if (b < 0x20 || b >= 0x7F) DecodeByte(d, b, nowMs);
        return;
    }
}

void DiscardByte(KeyDecoderState* d, uint8_t b, int64_t nowMs)
{
    d->SeqMs = nowMs;
    if (b >= 0x20 && b <= 0x3F) return;
    d->Discarding = false;
    if (b < 0x20 || b >= 0x7F) DecodeByte(d, b, nowMs);
}

void PlainByte(KeyDecoderState* d, uint8_t b, int64_t nowMs)
{
    // Telnet and some serial terminals send Enter as CR LF or CR NUL: one key.
    bool afterCr = d->AfterCr && nowMs - d->CrMs < EscTimeoutMs;
    d->AfterCr = false;
    if (b == Esc) {
        d->Seq[0] = Esc;
        d->SeqLen = 1;
        d->SeqMs = nowMs;
    } else if (b == 13) {
        PushPlain(d, 13);
        d->AfterCr = true;
        d->CrMs = nowMs;
    } else if ((b == 10 || b == 0) && afterCr) {
        // the second half of a CR LF or CR NUL
    } else if (b >= 0x80 && d->Utf8) {
        StartUtf8(d, b, false, nowMs);
    } else {
        PushCharacter(d, b);
    }
}

void DecodeByte(KeyDecoderState* d, uint8_t b, int64_t nowMs)
{
    if (d->SeqLen > 0)
        SequenceByte(d, b, nowMs);
    else if (d->Utf8Left > 0)
        Utf8Byte(d, b, nowMs);
    else if (d->Discarding)
        DiscardByte(d, b, nowMs);
    else
        PlainByte(d, b, nowMs);
}

int64_t SequenceDeadline(const KeyDecoderState* d)
{
    bool escOnly = d->SeqLen == 1 || (d->SeqLen == 2 && d->Seq[1] == Esc);
    return d->SeqMs + (escOnly ? EscTimeoutMs : SequenceTimeoutMs);
}

void TimeOutSequence(KeyDecoderState* d)
{
    if (d->SeqLen == 1) {
        d->SeqLen = 0;
        PushPlain(d, Esc);
    } else if (d->Seq[1] == Esc) {
        PushFirstEsc(d);  // the first of ESC ESC ...; the rest is judged alone
        DropFirstSequenceByte(d);
    } else if (d->SeqLen == 2) {
        d->SeqLen = 0;
        PushAltChar(d, d->Seq[1]);  // ESC [ alone is Alt-[, ESC O alone Alt-O
    } else {
        d->SeqLen = 0;  // an unfinished sequence is swallowed
    }
}

void ResolveTimeouts(KeyDecoderState* d, int64_t nowMs)
{
    while (d->SeqLen > 0 && nowMs >= SequenceDeadline(d)) TimeOutSequence(d);
    if (d->Discarding && nowMs >= d->SeqMs + SequenceTimeoutMs) d->Discarding = false;
    if (d->Utf8Left > 0 && nowMs >= d->Utf8Ms + SequenceTimeoutMs) {
        d->Utf8Left = 0;
        PushScan(d, NoCodeScan);
    }
}

}  // namespace

KeyDecoder::KeyDecoder(const TerminalKeys& keys, bool utf8) : State(new KeyDecoderState)
{
    State->Utf8 = utf8;
    State->Terminal = keys;
}

KeyDecoder::~KeyDecoder() { delete State; }

KeyDecoder::KeyDecoder(KeyDecoder&& other) noexcept : State(std::exchange(other.State, nullptr)) {}

KeyDecoder& KeyDecoder::operator=(KeyDecoder&& other) noexcept
{
    std::swap(State, other.State);
    return *this;
}

// Timeouts are judged only when keys are taken: bytes fed after a deadline,
// before anyone looked, may have been waiting in the terminal since long
// before it (the console was busy, or its read came a moment late), so they
// still continue what is pending.
void KeyDecoder::Feed(const uint8_t* bytes, size_t count, int64_t nowMs)
{
    KeySentBytes& unclaimed = State->Unclaimed;
    for (size_t i = 0; i < count; ++i) {
        if (unclaimed.Kept < KeySentCapacity) unclaimed.Bytes[unclaimed.Kept++] = bytes[i];
        if (unclaimed.Count < INT32_MAX) ++unclaimed.Count;
        DecodeByte(State, bytes[i], nowMs);
    }
}

int KeyDecoder::TakeKey(int64_t nowMs, uint8_t out[2])
{
    ResolveTimeouts(State, nowMs);
    if (State->Count == 0) return 0;
    const PcKey& key = State->Queue[State->Head];
    State->Head = (State->Head + 1) % KeyQueueSize;
    --State->Count;
    out[0] = key.Bytes[0];
    out[1] = key.Bytes[1];
    State->LastTaken = key.Sent;
    return key.Len;
}

const KeySentBytes& KeyDecoder::LastKeySent() const { return State->LastTaken; }

void ShowKeySent(const KeySentBytes& sent, char* text, size_t size)
{
    if (size == 0) return;
    // The whole text first, each token's end noted; then as much as fits.
    char whole[KeySentCapacity * 4 + 8] = {};
    size_t ends[KeySentCapacity + 1];
    size_t used = 0;
    for (int i = 0; i < sent.Kept; ++i) {
        uint8_t b = sent.Bytes[i];
        const char* gap = used > 0 ? " " : "";
        size_t room = sizeof whole - used;
        if (b == Esc)
            used += size_t(std::snprintf(whole + used, room, "%sESC", gap));
        else if (b == ' ')
            used += size_t(std::snprintf(whole + used, room, "%sSP", gap));
        else if (b == 0x7F)
            used += size_t(std::snprintf(whole + used, room, "%sDEL", gap));
        else if (b < 0x20)
            used += size_t(std::snprintf(whole + used, room, "%s^%c", gap, char(b + 0x40)));
        else if (b < 0x7F)
            used += size_t(std::snprintf(whole + used, room, "%s%c", gap, char(b)));
        else
            used += size_t(std::snprintf(whole + used, room, "%s%02X", gap, unsigned(b)));
        ends[i] = used;
    }
    bool cut = sent.Count > sent.Kept;
    if (!cut && used < size) {
        std::memcpy(text, whole, used + 1);
        if (used == 0) text[0] = '\0';
        return;
    }
    // The tokens that leave room for " ...", then the dots.
    size_t keep = 0;
    for (int i = 0; i < sent.Kept && ends[i] + 4 < size; ++i) keep = ends[i];
    std::snprintf(text, size, "%.*s%s...", int(keep), whole, keep > 0 ? " " : "");
}

void KeyDecoder::SettleTimeouts(int64_t nowMs) { ResolveTimeouts(State, nowMs); }

int KeyDecoder::MsUntilTimeout(int64_t nowMs) const
{
    int64_t deadline = -1;
    if (State->SeqLen > 0) deadline = SequenceDeadline(State);
    if (State->Utf8Left > 0) deadline = State->Utf8Ms + SequenceTimeoutMs;
    if (deadline < 0) return -1;
    return deadline <= nowMs ? 0 : static_cast<int>(deadline - nowMs);
}

size_t KeyDecoder::Room() const
{
    // A byte gives at most one key once what is pending is counted: the
    // pending ESC ESC or broken-off character may add two.
    int room = KeyQueueSize - State->Count - 2;
    return room > 0 ? static_cast<size_t>(room) : 0;
}

KeyboardAnswers KeyDecoder::TakeAnswers() { return std::exchange(State->Answers, KeyboardAnswers{}); }
