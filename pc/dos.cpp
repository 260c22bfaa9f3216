// DOS (interrupt 21h, and 20h terminate): one function per DOS function
// number, dispatched by dosService. The console device writes through int
// 29h, the fast console output, whose handler is the BIOS teletype (int 10h
// 0Eh), and reads keys through int 16h: all through their vectors, so a
// program or a resident tool hooking them sees the console's traffic as on
// the PC.
#include "pc/keyboard.h"
#include "pc/model.h"
#include "pc/pc.h"

namespace pc::detail {

namespace {

void fastConsoleOut(uint8_t ch) {
    Regs q;
    q.ax = ch;
    biosInt(0x29, q);
}

// A character to the console; TAB becomes blanks up to the next multiple of
// 8 of the cursor's column on the active page.
// The cursor's column on the active page (int 10h 0Fh, then 03h).
int cursorColumn() {
    Regs q;
    q.ax = 0x0F00;
    biosInt(0x10, q);
    q.ax = 0x0300;
    q.bx = word(hi(q.bx), 0);
    biosInt(0x10, q);
    return lo(q.dx);
}

// `bios`: int 29h and int 10h lead to the BIOS's handlers (consoleIsBios,
// which nothing a character does changes), so a character other than TAB
// goes to the teletype as int 29h would take it there.
void consoleOut(uint8_t ch, bool bios = false) {
    if (bios && ch != 0x09) {
        teletype(ch);
        return;
    }
    if (ch == 0x09) {
        int col = cursorColumn();
        do {
            fastConsoleOut(' ');
            ++col;
        } while (col % 8);
        return;
    }
    fastConsoleOut(ch);
}

// A Ctrl+Break seen by DOS's int 1Bh handler and not yet taken: the console
// holds a Ctrl-C (03h) for its next read, ahead of the BIOS's buffer.
bool gBreak = false;

// The console's keyboard: int 16h 00h waits for a key, 01h tells whether
// one is there (ZF clear). The 0000h that the BIOS stores for Ctrl+Break is
// no key: the console reads past it (to the Ctrl-C its break left).
uint16_t consoleKey() {
    for (;;) {
        Regs q;
        q.ax = 0x0000;
        biosInt(0x16, q);
        if (q.ax != kKeyCtrlBreak || gBreak) return q.ax;
    }
}
bool consoleKeyThere() {
    for (;;) {
        if (gBreak) return true;
        Regs q;
        q.ax = 0x0100;
        q.flags = 0x0202;
        biosInt(0x16, q);
        if (q.flags & kZF) return false;
        if (q.ax != kKeyCtrlBreak) return true;
        q.ax = 0x0000;
        biosInt(0x16, q);  // take the break's 0000h
    }
}

// A key for DOS character input: the character, or 0 first and the scan code
// at the next call for a key without one.
int gPendingScan = -1;
uint8_t dosKey() {
    if (gPendingScan >= 0) {
        uint8_t s = uint8_t(gPendingScan);
        gPendingScan = -1;
        return s;
    }
    // A break before the read, or during its wait (the key it returns is
    // then the break's 0000h), reads as the Ctrl-C DOS holds for it.
    const uint16_t k = gBreak ? kKeyCtrlBreak : consoleKey();
    if (gBreak) {
        gBreak = false;
        return 0x03;
    }
    if (lo(k) == 0) gPendingScan = hi(k);
    return lo(k);
}

// Ctrl-C typed at a console input that checks for it (01h, 08h, 0Ah, 3Fh on
// the console; 06h and 07h never do): DOS does not hand the character out.
// The function unwinds to dosService (checkedKey throws), which echoes ^C and
// a new line and issues int 23h.
struct CtrlCTyped {};
uint8_t checkedKey() {
    const bool character = gPendingScan < 0;  // not the scan code half of a key
    const uint8_t c = dosKey();
    if (character && c == 0x03) throw CtrlCTyped{};
    return c;
}

// The console's line editor, shared by buffered input (0Ah) and a read of
// the console device (3Fh). Keys are echoed as they are typed: a control
// character as ^ and its letter, TAB as blanks to the next multiple of 8.
// BS erases the last character (its whole echo); ESC drops the line (a '\'
// and a new line, as DOS shows it); Ctrl-J moves the echo to a new line and
// stores nothing; a key without a character (its 0 and scan code) stores
// nothing; a character beyond the room sounds the bell. CR ends the line; it
// is stored, echoed as CR only. `put` stores byte i of the line, `room` the
// characters it takes before the CR.
struct LineEditor {
    uint32_t room;
    uint8_t chars[256];
    uint8_t widths[256];  // columns each stored character's echo took
    uint32_t count = 0;

    void echo(uint8_t c) {
        const uint32_t i = count;
        if (c == 0x09) {
            const int from = cursorColumn();
            int col = from;
            do {
                fastConsoleOut(' ');
                ++col;
            } while (col % 8);
            widths[i] = uint8_t(col - from);
        } else if (c < 0x20) {
            fastConsoleOut('^');
            fastConsoleOut(uint8_t(c + 0x40));
            widths[i] = 2;
        } else {
            fastConsoleOut(c);
            widths[i] = 1;
        }
    }
    void erase() {
        if (count == 0) return;
        --count;
        for (int k = 0; k < widths[count]; ++k) {
            fastConsoleOut(0x08);
            fastConsoleOut(' ');
            fastConsoleOut(0x08);
        }
    }
    // Reads keys up to CR; the line is chars[0..count), CR not included.
    void read() {
        for (;;) {
            const uint8_t c = checkedKey();
            if (c == 0x00) {
                dosKey();  // the scan code of an editing or function key
                continue;
            }
            if (c == 0x0D) {
                fastConsoleOut(0x0D);
                return;
            }
            if (c == 0x08) {
                erase();
            } else if (c == 0x1B) {
                fastConsoleOut('\\');
                fastConsoleOut(0x0D);
                fastConsoleOut(0x0A);
                count = 0;
            } else if (c == 0x0A) {
                fastConsoleOut(0x0D);
                fastConsoleOut(0x0A);
            } else if (count >= room) {
                fastConsoleOut(0x07);
            } else {
                echo(c);
                chars[count++] = c;
            }
        }
    }
};

// What a read of the console device (3Fh) has read of its line and not yet
// handed out: DOS reads a whole line (up to 127 characters, then CR LF) and
// gives it out over as many reads as the callers' counts take.
struct ConsoleLine {
    uint8_t bytes[130];
    uint32_t size = 0, next = 0;
};
ConsoleLine gConsoleLine;

void dosFail(Regs& r, uint16_t code) {
    r.ax = code;
    setCarry(r, true);
}

// 00h: terminate with status 0.
void terminateProgram(Regs&) { terminate(0); }

// 01h: read a key with echo; AL the character.
void readKeyEcho(Regs& r) {
    uint8_t c = checkedKey();
    consoleOut(c);
    setLo(r.ax, c);
}

// 02h: write DL to the console; AL = DL.
void writeChar(Regs& r) {
    consoleOut(lo(r.dx));
    setLo(r.ax, lo(r.dx));
}

// 06h: direct console I/O. DL FFh reads a key without waiting (ZF set when
// none); any other DL is written.
void directConsole(Regs& r) {
    if (lo(r.dx) != 0xFF) {
        consoleOut(lo(r.dx));
        setLo(r.ax, lo(r.dx));
    } else if (gPendingScan >= 0 || consoleKeyThere()) {
        setLo(r.ax, dosKey());
        r.flags &= uint16_t(~kZF);
    } else {
        setLo(r.ax, 0);
        r.flags |= kZF;
    }
}

// 07h: read a key without echo; AL the character. 08h: the same, checking
// for Ctrl-C.
void readKeyRaw(Regs& r) { setLo(r.ax, dosKey()); }
void readKey(Regs& r) { setLo(r.ax, checkedKey()); }

// 09h: write the text at DS:DX up to '$', at most one segment. The offset
// is 16 bits: past FFFFh the text goes on at DS:0000, as the string
// instructions reading it wrap.
void writeString(Regs& r) {
    const bool bios = consoleIsBios();
    for (uint32_t i = 0; i < 0x10000; ++i) {
        uint8_t c = rd(linear(r.ds, uint16_t(r.dx + i)));
        if (c == '$') break;
        consoleOut(c, bios);
    }
    setLo(r.ax, '$');
}

// 0Ah: buffered input into the buffer at DS:DX: byte 0 the room in it
// (characters and the CR), byte 1 the characters read, the line from byte 2
// on, ending in CR. A room of 0 reads nothing. Each byte's offset wraps
// within DS, as the 8086's 16-bit offsets do.
void bufferedInput(Regs& r) {
    const uint8_t room = rd(linear(r.ds, r.dx));
    if (room == 0) return;
    LineEditor e{uint32_t(room - 1), {}, {}};
    e.read();
    for (uint32_t i = 0; i < e.count; ++i) wr(linear(r.ds, uint16_t(r.dx + 2 + i)), e.chars[i]);
    wr(linear(r.ds, uint16_t(r.dx + 2 + e.count)), 0x0D);
    wr(linear(r.ds, uint16_t(r.dx + 1)), uint8_t(e.count));
}

// 25h: set vector AL to DS:DX.
void setInterruptVector(Regs& r) { setVector(lo(r.ax), Addr{r.ds, r.dx}); }

// 2Ah: get date; CX year, DH month, DL day, AL day of the week (0 Sunday).
void getDate(Regs& r) {
    DateTime t = clockNow();
    r.cx = uint16_t(t.year);
    r.dx = word(uint8_t(t.month), uint8_t(t.day));
    setLo(r.ax, uint8_t(weekday(t)));
}

// 2Ch: get time; CH hour, CL minute, DH second, DL hundredths.
void getTime(Regs& r) {
    DateTime t = timeRead();
    r.cx = word(uint8_t(t.hour), uint8_t(t.minute));
    r.dx = word(uint8_t(t.second), uint8_t(t.hundredths));
}

// 30h: version, 3.30.
void getVersion(Regs& r) {
    r.ax = 0x1E03;
    r.bx = 0;
    r.cx = 0;
}

// 35h: get vector AL into ES:BX.
void getInterruptVector(Regs& r) {
    Addr a = getVector(lo(r.ax));
    r.es = a.seg;
    r.bx = a.off;
}

// Handles 0, 1 and 2 (standard input, output and error) are the console
// device, open for reading and writing; the model has no other handle.
bool consoleHandle(uint16_t h) { return h <= 2; }

// 3Fh: read CX bytes from handle BX into DS:DX; AX the bytes read. The
// console gives a line at a time as the line editor reads it, ending in CR
// LF (the LF echoed); a read of fewer bytes than the line leaves the rest to
// the next reads. The offset wraps within DS.
void readHandle(Regs& r) {
    if (!consoleHandle(r.bx)) return dosFail(r, 6);  // invalid handle
    ConsoleLine& l = gConsoleLine;
    if (r.cx != 0 && l.next >= l.size) {
        LineEditor e{127, {}, {}};
        e.read();
        std::copy(e.chars, e.chars + e.count, l.bytes);
        l.bytes[e.count] = 0x0D;
        l.bytes[e.count + 1] = 0x0A;
        fastConsoleOut(0x0A);
        l.size = e.count + 2;
        l.next = 0;
    }
    uint32_t n = 0;
    for (; n < r.cx && l.next < l.size; ++n) wr(linear(r.ds, uint16_t(r.dx + n)), l.bytes[l.next++]);
    r.ax = uint16_t(n);
    setCarry(r, false);
}

// 40h: write CX bytes at DS:DX to handle BX: the console's handles write to
// it; any other handle is invalid. The offset wraps within DS.
void writeHandle(Regs& r) {
    if (consoleHandle(r.bx)) {
        const bool bios = consoleIsBios();
        for (uint32_t i = 0; i < r.cx; ++i) consoleOut(rd(linear(r.ds, uint16_t(r.dx + i))), bios);
        r.ax = r.cx;
        setCarry(r, false);
    } else {
        dosFail(r, 6);  // invalid handle
    }
}

// 4Ch: terminate with status AL. The count tells a caller whether the
// program ended while it waited (a terminate hook may return).
uint32_t gEnds = 0;
void exitProgram(Regs& r) {
    ++gEnds;
    terminate(lo(r.ax));
}

// After Ctrl-C at an input that checks for it: ^C and a new line on the
// console, then int 23h (its vector read now) with the registers the
// function was called with. A handler that returns with IRET, or with RETF
// and CF clear, has DOS start the function again with the registers it gave
// back; RETF with CF set (the flags word left on the stack: SP two lower)
// ends the program as the default handler does. Returns whether to start
// again.
bool ctrlCBreak(Regs& r, const Regs& entry) {
    fastConsoleOut('^');
    fastConsoleOut('C');
    fastConsoleOut(0x0D);
    fastConsoleOut(0x0A);
    const uint32_t ends = gEnds;
    Regs q = entry;
    softInt(0x23, q);
    if (gEnds != ends) return false;  // the handler ended the program
    const bool retf = q.sp == uint16_t(entry.sp - 2);
    q.sp = entry.sp;
    if (retf && (q.flags & kCF)) {
        Regs t = q;
        t.ax = 0x4C00;
        exitProgram(t);
        return false;
    }
    if (retf) q.flags = entry.flags;  // RETF: the caller's flags were not popped
    r = q;
    return true;
}

}  // namespace

// int 29h, DOS's fast console output: AL through the BIOS teletype (int
// 10h 0Eh, page 0, colour 7 in a graphics mode); every register kept.
void fastConsoleService(Regs& r) {
    Regs q;
    q.ax = word(0x0E, lo(r.ax));
    q.bx = 0x0007;
    biosInt(0x10, q);
}

// DOS's int 1Bh handler (DOS points the vector here at its start; the
// BIOS's own is an IRET): a Ctrl+Break makes the console's next read a
// Ctrl-C, and the next DOS function that checks for Ctrl-C acts on it.
void breakService(Regs&) { gBreak = true; }

void resetDos() {
    gBreak = false;
    gPendingScan = -1;
    gConsoleLine = ConsoleLine{};
}

// int 23h, DOS's Ctrl-C handler: ends the program as 4Ch does, status 0.
void ctrlCService(Regs&) {
    Regs t;
    t.ax = 0x4C00;
    exitProgram(t);
}

namespace {
// The functions that check for Ctrl-C before they start (the console's
// character functions but 06h and 07h, and handle reads and writes of the
// console): a Ctrl+Break taken since the last of them is a Ctrl-C typed.
bool checksForBreak(const Regs& r) {
    switch (hi(r.ax)) {
        case 0x01:
        case 0x02:
        case 0x08:
        case 0x09:
        case 0x0A: return true;
        case 0x3F:
        case 0x40: return consoleHandle(r.bx);
        default: return false;
    }
}

void dosFunction(Regs& r) {
    if (gBreak && checksForBreak(r)) {
        gBreak = false;
        throw CtrlCTyped{};
    }
    switch (hi(r.ax)) {
        case 0x00: terminateProgram(r); break;
        case 0x01: readKeyEcho(r); break;
        case 0x02: writeChar(r); break;
        case 0x06: directConsole(r); break;
        case 0x07: readKeyRaw(r); break;
        case 0x08: readKey(r); break;
        case 0x09: writeString(r); break;
        case 0x0A: bufferedInput(r); break;
        case 0x25: setInterruptVector(r); break;
        case 0x2A: getDate(r); break;
        case 0x2C: getTime(r); break;
        case 0x30: getVersion(r); break;
        case 0x35: getInterruptVector(r); break;
        case 0x3F: readHandle(r); break;
        case 0x40: writeHandle(r); break;
        case 0x4C: exitProgram(r); break;
        default: dosFail(r, 1); break;  // invalid function
    }
}
}  // namespace

void dosService(Regs& r) {
    for (;;) {
        const Regs entry = r;
        try {
            return dosFunction(r);
        } catch (const CtrlCTyped&) {
            if (!ctrlCBreak(r, entry)) return;
        }
    }
}

// int 20h: terminate, as function 4Ch with status 0.
void terminateService(Regs& r) {
    Regs t = r;
    t.ax = 0x4C00;
    dosService(t);
}

}  // namespace pc::detail
