// The script: keys by name, golden-grid screens, breakpoints and printer
// output, as a text a person can read and edit.
//
//   vantrel script 1
//   steps 2
//   profile vga                 the machine it was recorded on
//   hooks yes
//   output console
//   step 1
//   screen 80x25 ... end        the screen at this step's pre-key hook
//   key F1 @35                  the key, read 35 hundredths after the start
//   break                       the post-key hook asks for a breakpoint
//   printer "doing breakpoint\n"   printed after this key
//   step 2
//   expect row 0 "F1"           what matters of the screen, checked there
//   key "a"
//   final
//   screen 80x25 ... end        the screen when the program ended
//   exit 0                      its exit status ("exit waiting": still waiting)
//
// Lines starting with '#' are a person's comments; they are kept with the
// step that follows them, so a rewrite of the screens keeps them.
#include "pc/keyboard.h"
#include "vantrel/text.h"
#include "vantrel/vantrel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vantrel {

namespace {

// A word of the script in a message: its first 40 bytes at most (a binary
// file's "line" may run for kilobytes), shown escaped.
std::string shownWord(const std::string& w) {
    constexpr size_t kMost = 40;
    return w.size() <= kMost ? shown(w) : shown(w.substr(0, kMost)) + "…";
}

// The lines of a text, as views into it (a long script is read without a
// copy of each line), without their CR LF or LF.
std::vector<std::string_view> splitLines(const std::string& text) {
    std::vector<std::string_view> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string_view l(text.data() + i, j - i);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
        i = j + 1;
    }
    return lines;
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// First word and the rest of a line.
void firstWord(const std::string& line, std::string* w, std::string* rest) {
    size_t i = 0;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    *w = line.substr(0, i);
    *rest = trim(line.substr(i));
}

// The quoted text of a key line with each non-ASCII character (UTF-8, a code
// page 437 glyph) turned into the \xHH escape of its byte, so that after
// unquoting every byte, escaped or written as its glyph, is one key.
bool glyphsAsEscapes(const std::string& text, std::string* out, std::string* err) {
    size_t pos = 0;
    while (pos < text.size()) {
        uint8_t b = uint8_t(text[pos]);
        if (b < 0x80) {
            out->push_back(char(b));
            ++pos;
            if (b != '\\' || pos >= text.size()) continue;
            // An escape's letter stays with its backslash.
            if (uint8_t(text[pos]) >= 0x80) {
                *err =
                    "unknown escape: a backslash before a non-ASCII character (use \\\" \\\\ \\n \\r \\t or "
                    "\\xHH)";
                return false;
            }
            out->push_back(text[pos++]);
            continue;
        }
        char32_t u;
        if (!detail::nextUtf8(text, &pos, &u) || !byteOfGlyph(u, &b)) {
            *err = "text key is not a code page 437 character";
            return false;
        }
        *out += "\\x" + detail::hex2(b);
    }
    return true;
}

// Text keys: each byte of the text as the key that types it.
bool textKeys(const std::string& bytes, std::vector<uint16_t>* keys, std::string* err) {
    for (char c : bytes) {
        uint8_t b = uint8_t(c);
        uint16_t code;
        if (!pc::codeForChar(b, &code)) {
            *err = "no key types byte " + detail::hex2(b) + "h";
            return false;
        }
        keys->push_back(code);
    }
    if (keys->empty()) {
        *err = "empty key text";
        return false;
    }
    return true;
}

std::string keyText(uint16_t code) {
    // A character without a scan code above 7Fh (Alt+keypad entry, a
    // non-ASCII character typed in the terminal) reads best as its glyph;
    // FFh, a no-break space, stays in hex to be seen.
    uint16_t typed = 0;
    if (code >= 0x80 && code < 0xFF && pc::codeForChar(uint8_t(code), &typed) && typed == code) {
        std::string text = "\"";
        detail::putUtf8(glyphOf(uint8_t(code)), &text);
        return text + "\"";
    }
    std::string name = pc::keyName(code);
    uint16_t back = 0;
    if (name.empty() || !pc::keyFromName(name, &back) || back != code) {
        static const char kHex[] = "0123456789ABCDEF";
        name = "0x";
        for (int sh = 12; sh >= 0; sh -= 4) name.push_back(kHex[(code >> sh) & 15]);
    }
    return name;
}

}  // namespace

namespace {

// Checks a person writes: "expect row N "TEXT"", "expect text "TEXT"",
// "expect cursor R,C". Quoted text takes glyphs and escapes as a key text does.
bool parseCheck(const std::string& rest, int lineNo, Check* out, std::string* err) {
    std::string w, args;
    firstWord(rest, &w, &args);
    Check c;
    c.line = lineNo;
    auto quotedText = [&](const std::string& q) {
        std::string escaped, e;
        size_t end = 0;
        if (!glyphsAsEscapes(q, &escaped, &e) || !detail::unquote(escaped, 0, &c.text, &end, &e)) {
            *err = e;
            return false;
        }
        if (end != escaped.size()) {
            *err = "text after the quoted text";
            return false;
        }
        if (c.text.empty()) {
            *err = "empty text to expect";
            return false;
        }
        return true;
    };
    if (w == "row") {
        std::string n, q;
        firstWord(args, &n, &q);
        long row;
        if (!detail::parseInt(n, 0, 254, &row)) {
            *err = "expected \"expect row N \\\"TEXT\\\"\"";
            return false;
        }
        c.kind = Check::Row;
        c.row = int(row);
        if (!quotedText(q)) return false;
    } else if (w == "text") {
        c.kind = Check::Text;
        if (!quotedText(args)) return false;
    } else if (w == "cursor") {
        size_t comma = args.find(',');
        long r, col;
        if (comma == std::string::npos || !detail::parseInt(trim(args.substr(0, comma)), 0, 254, &r) ||
            !detail::parseInt(trim(args.substr(comma + 1)), 0, 254, &col)) {
            *err = "expected \"expect cursor ROW,COLUMN\"";
            return false;
        }
        c.kind = Check::Cursor;
        c.row = int(r);
        c.col = int(col);
    } else {
        *err =
            "expected \"expect row N \\\"TEXT\\\"\", \"expect text \\\"TEXT\\\"\" or \"expect cursor "
            "ROW,COLUMN\"";
        return false;
    }
    *out = c;
    return true;
}

// The key line's keys: a name, a 0xHHHH code pair or a quoted text, and an
// optional "@T" at the end.
bool parseKeyLine(const std::string& rest, std::vector<uint16_t>* keys, long* when, std::string* err) {
    std::string keySpec = rest, at;
    size_t atPos = rest.rfind(" @");
    if (atPos != std::string::npos && (rest.back() != '"' || rest.find('"') > atPos)) {
        keySpec = trim(rest.substr(0, atPos));
        at = rest.substr(atPos + 2);
    }
    *when = -1;
    if (!at.empty() && !detail::parseInt(at, 0, 999999999, when)) {
        *err = "bad time \"@" + shownWord(at) + "\" (hundredths since the start)";
        return false;
    }
    if (keySpec.size() >= 2 && keySpec[0] == '"') {
        std::string quoted, bytes;
        size_t end = 0;
        if (!glyphsAsEscapes(keySpec, &quoted, err)) return false;
        if (!detail::unquote(quoted, 0, &bytes, &end, err)) return false;
        if (end != quoted.size()) {
            *err = "text after the quoted keys";
            return false;
        }
        return textKeys(bytes, keys, err);
    }
    if (keySpec.empty()) {
        *err = "\"key\" needs a key name or a quoted text";
        return false;
    }
    uint16_t code;
    uint8_t hiB, loB;
    bool hexPair = keySpec.size() == 6 && keySpec[0] == '0' && (keySpec[1] == 'x' || keySpec[1] == 'X') &&
                   detail::parseHex2(keySpec, 2, &hiB) && detail::parseHex2(keySpec, 4, &loB);
    if (hexPair) {
        code = uint16_t(hiB << 8 | loB);
    } else if (!pc::keyFromName(keySpec, &code)) {
        *err = "unknown key name \"" + shownWord(keySpec) +
               "\" (e.g. F1, Shift+F1, Up, Alt+X, Ctrl+C, Enter, a, \"text\", 0x3B00)";
        return false;
    }
    keys->push_back(code);
    return true;
}

// One pass over the lines of a script, one method per kind of line.
class Reader {
public:
    explicit Reader(const std::string& text) : lines_(splitLines(text)) {
        s_.keysOnly = true;
        // A byte order mark is no part of the first word.
        if (!lines_.empty() && lines_[0].substr(0, 3) == "\xEF\xBB\xBF") lines_[0].remove_prefix(3);
    }

    bool run(Script* out, std::string* err) {
        for (i_ = 0; i_ < lines_.size(); ++i_) {
            if (!line()) {
                *err = err_;
                return false;
            }
        }
        if (!finish()) {
            *err = err_;
            return false;
        }
        *out = std::move(s_);
        return true;
    }

private:
    bool fail(size_t i, const std::string& msg) {
        err_ = std::to_string(i + 1) + ": " + msg;
        return false;
    }
    bool fail(const std::string& msg) { return fail(i_, msg); }

    bool stepOpen() const { return headerLine_ || pendingScreen_ || !pendingChecks_.empty(); }
    size_t openLine() const {
        if (headerLine_) return size_t(headerLine_) - 1;
        if (pendingScreen_) return size_t(pendingScreenLine_) - 1;
        return size_t(pendingChecks_.front().line) - 1;
    }
    bool noKeyLine() {
        return fail(openLine(), "step " + std::to_string(s_.steps.size() + 1) + " has no \"key\" line");
    }

    bool line() {
        std::string line = trim(std::string(lines_[i_]));
        if (line.empty()) return true;
        if (line[0] == '#') {
            // Kept as the reader will see it again: no blank or CR at the end.
            while (line.back() == '\r' || line.back() == ' ' || line.back() == '\t') line.pop_back();
            (inFinal_ ? s_.finalComments : notes_).push_back(line);
            return true;
        }
        std::string w, rest;
        firstWord(line, &w, &rest);
        // The first line of the first step: what came before is the head.
        bool startsStep = w == "key" || w == "step" || ((w == "screen" || w == "expect") && !inFinal_);
        if (startsStep && s_.steps.empty() && !stepOpen()) {
            s_.headComments.insert(s_.headComments.end(), notes_.begin(), notes_.end());
            notes_.clear();
        }
        if (w == "vantrel") return header(rest);
        sawContent_ = true;
        if (w == "steps") return stepsLine(rest);
        if (w == "hooks") return choice(rest, "hooks", "yes", "no", &s_.hooks);
        if (w == "output") return choice(rest, "output", "console", "file", &s_.consoleOutput);
        if (w == "profile") return profileLine(rest);
        if (w == "step") return stepHeader(rest);
        if (w == "screen") return screenBlock();
        if (w == "expect") return expectLine(rest);
        if (w == "key") return keyLine(rest);
        if (w == "break") return breakLine(rest);
        if (w == "printer") return printerLine(rest);
        if (w == "final") return finalLine(rest);
        if (w == "exit") return exitLine(rest);
        return fail("unknown line \"" + shownWord(w) +
                    "\" (expected step, screen, expect, key, break, printer, final, exit)");
    }

    bool header(const std::string& rest) {
        if (sawHeader_ || sawContent_) return fail("\"vantrel script\" must be the first line");
        if (rest != "script 1")
            return fail("unknown script version \"" + shownWord(rest) + "\" (expected \"vantrel script 1\")");
        sawHeader_ = true;
        return true;
    }

    bool stepsLine(const std::string& rest) {
        if (declared_ >= 0) return fail("second \"steps\" line");
        if (!detail::parseInt(rest, 0, 100000000, &declared_)) return fail("expected \"steps N\"");
        declaredLine_ = i_;
        return true;
    }

    bool choice(const std::string& rest, const char* word, const char* yes, const char* no, bool* out) {
        if (rest != yes && rest != no)
            return fail(std::string("expected \"") + word + " " + yes + "\" or \"" + word + " " + no + "\"");
        *out = rest == yes;
        return true;
    }

    bool profileLine(const std::string& rest) {
        pc::Profile p;
        if (!s_.steps.empty() || stepOpen() || inFinal_)
            return fail("\"profile\" belongs before the first step");
        if (!pc::profileFromName(rest, &p))
            return fail("unknown machine profile \"" + shownWord(rest) + "\"");
        s_.profile = pc::profileName(p);  // the name as the machine has it, whatever the case
        return true;
    }

    bool stepHeader(const std::string& rest) {
        if (inFinal_) return fail("\"step\" after \"final\"");
        if (stepOpen()) return noKeyLine();
        long n;
        if (!detail::parseInt(rest, 1, 100000000, &n)) return fail("expected \"step N\"");
        if (n != long(s_.steps.size()) + 1)
            return fail("step " + std::to_string(n) + " out of order: this is step " +
                        std::to_string(s_.steps.size() + 1));
        headerLine_ = int(i_) + 1;
        return true;
    }

    // The block runs to its "end" line.
    bool screenBlock() {
        size_t j = i_;
        // A size the tool cannot take is the fault, whether or not an "end" follows.
        std::string bad;
        if (!screenHeadOk(std::string(lines_[i_]), &bad)) return fail(bad);
        while (j < lines_.size() && trim(std::string(lines_[j])) != "end") ++j;
        if (j == lines_.size()) return fail("screen has no \"end\" line");
        std::vector<std::string> block(lines_.begin() + long(i_), lines_.begin() + long(j) + 1);
        Screen sc;
        std::string e;
        if (!parseScreen(block, int(i_) + 1, &sc, &e)) {
            // "line N: msg" -> "N: msg"
            err_ = e.compare(0, 5, "line ") == 0 ? e.substr(5) : e;
            return false;
        }
        // The font the screen was drawn with, when a program loaded its own.
        if (j + 1 < lines_.size() && trim(std::string(lines_[j + 1])).rfind("font ", 0) == 0) {
            const size_t from = j + 1, to = from + 514 <= lines_.size() ? from + 514 : lines_.size();
            std::vector<std::string> fontBlock(lines_.begin() + long(from), lines_.begin() + long(to));
            Font f;
            if (!parseFont(fontBlock, int(from) + 1, &f, &e)) {
                err_ = e.compare(0, 5, "line ") == 0 ? e.substr(5) : e;
                return false;
            }
            sc.font = std::make_shared<const Font>(std::move(f));
            j = to - 1;
        }
        s_.keysOnly = false;
        if (inFinal_) {
            if (s_.hasFinal) return fail("second final screen");
            s_.hasFinal = true;
            s_.finalScreen = std::move(sc);
        } else {
            if (pendingScreen_) return fail("two screens for step " + std::to_string(s_.steps.size() + 1));
            pendingScreen_ = true;
            pendingScreenLine_ = int(i_) + 1;
            pending_ = std::move(sc);
        }
        i_ = j;
        return true;
    }

    bool expectLine(const std::string& rest) {
        Check c;
        std::string e;
        if (!parseCheck(rest, int(i_) + 1, &c, &e)) return fail(e);
        s_.keysOnly = false;
        (inFinal_ ? s_.finalChecks : pendingChecks_).push_back(c);
        return true;
    }

    bool keyLine(const std::string& rest) {
        if (inFinal_) return fail("\"key\" after \"final\"");
        std::vector<uint16_t> keys;
        long when;
        std::string e;
        if (!parseKeyLine(rest, &keys, &when, &e)) return fail(e);
        for (size_t k = 0; k < keys.size(); ++k) {
            Step st;
            st.key = keys[k];
            st.at = k == 0 ? int32_t(when) : -1;
            st.line = int32_t(i_) + 1;
            if (k == 0 && (pendingScreen_ || !notes_.empty() || !pendingChecks_.empty())) {
                StepMore& m = st.more.edit();
                if (pendingScreen_) {
                    m.hasScreen = true;
                    m.screen = std::move(pending_);
                }
                m.comments.swap(notes_);
                m.checks.swap(pendingChecks_);
            }
            s_.steps.push_back(std::move(st));
        }
        pendingScreen_ = false;
        headerLine_ = 0;
        return true;
    }

    bool breakLine(const std::string& rest) {
        if (!rest.empty()) return fail("\"break\" takes nothing");
        if (inFinal_ || s_.steps.empty() || stepOpen())
            return fail("\"break\" must follow the \"key\" line of its step");
        s_.steps.back().breakpoint = true;
        return true;
    }

    bool printerLine(const std::string& rest) {
        if (inFinal_) return fail("\"printer\" after \"final\": printer output belongs to the last step");
        if (stepOpen()) return fail("\"printer\" must follow the \"key\" line of its step");
        s_.keysOnly = false;
        bool any = rest == "any";
        std::string bytes;
        if (!any) {
            std::string e;
            size_t end = 0;
            if (!detail::unquote(rest, 0, &bytes, &end, &e))
                return fail(e + " (printer \"TEXT\" or printer any)");
            if (end != rest.size()) return fail("text after the printer's quoted text");
        }
        if (s_.steps.empty()) {
            s_.startPrinter += bytes;
            if (any) s_.checkStartPrinter = false;
        } else {
            Step& st = s_.steps.back();
            if (!bytes.empty()) st.more.edit().printer += bytes;
            if (any) st.checkPrinter = false;
        }
        return true;
    }

    bool finalLine(const std::string& rest) {
        if (inFinal_) return fail("second \"final\"");
        if (stepOpen()) return noKeyLine();
        if (!rest.empty()) return fail("\"final\" takes nothing");
        inFinal_ = true;
        s_.keysOnly = false;
        s_.finalComments.insert(s_.finalComments.begin(), notes_.begin(), notes_.end());
        notes_.clear();
        return true;
    }

    bool exitLine(const std::string& rest) {
        if (!inFinal_) return fail("\"exit\" belongs in the final part (after \"final\")");
        if (s_.hasExit) return fail("second \"exit\" line");
        long st;
        if (rest == "waiting") {
            s_.exitWaiting = true;
        } else if (rest.rfind("stopped", 0) == 0 && (rest.size() == 7 || rest[7] == ' ')) {
            // The user ended the program while it was busy, T hundredths
            // after the start (the keys' time base).
            const std::string at = trim(rest.substr(7));
            s_.exitStopped = true;
            if (!at.empty() && (at[0] != '@' || !detail::parseInt(at.substr(1), 0, 999999999, &st)))
                return fail("bad time \"" + shownWord(at) +
                            "\" (exit stopped @T: hundredths since the start)");
            s_.stoppedAt = at.empty() ? -1 : int32_t(st);
        } else if (detail::parseInt(rest, 0, 255, &st)) {
            s_.exitStatus = int(st);
        } else {
            return fail("expected \"exit STATUS\" (0..255), \"exit waiting\" or \"exit stopped @T\"");
        }
        s_.hasExit = true;
        return true;
    }

    bool finish() {
        if (stepOpen()) return noKeyLine();
        s_.finalComments.insert(s_.finalComments.end(), notes_.begin(), notes_.end());
        if (declared_ >= 0 && size_t(declared_) != s_.steps.size())
            return fail(declaredLine_, "the script declares " + std::to_string(declared_) +
                                           (declared_ == 1 ? " step but has " : " steps but has ") +
                                           std::to_string(s_.steps.size()));
        sawHeaderOut = sawHeader_;
        return true;
    }

public:
    bool sawHeaderOut = false;

private:
    std::vector<std::string_view> lines_;
    size_t i_ = 0;
    Script s_;
    std::string err_;
    long declared_ = -1;
    size_t declaredLine_ = 0;
    bool inFinal_ = false;
    bool sawHeader_ = false, sawContent_ = false;
    // A "step N" header, a screen or checks waiting for the key line that makes the step.
    int headerLine_ = 0;
    bool pendingScreen_ = false;
    int pendingScreenLine_ = 0;
    Screen pending_;
    std::vector<Check> pendingChecks_;
    // Comment lines waiting for the step whose key line comes next.
    std::vector<std::string> notes_;
};

// The empty values of a step without extras. Never destroyed: the tool
// writes its record in the process's exit handlers.
const Screen& noScreen() {
    static const Screen* s = [] {
        auto* e = new Screen();
        e->rows = e->cols = 0;
        return e;
    }();
    return *s;
}

}  // namespace

const Screen& Step::screen() const { return hasScreen() ? more.get()->screen : noScreen(); }
const std::string& Step::printer() const {
    static const std::string* none = new std::string();
    return more.get() ? more.get()->printer : *none;
}
const std::vector<std::string>& Step::comments() const {
    static const std::vector<std::string>* none = new std::vector<std::string>();
    return more.get() ? more.get()->comments : *none;
}
const std::vector<Check>& Step::checks() const {
    static const std::vector<Check>* none = new std::vector<Check>();
    return more.get() ? more.get()->checks : *none;
}
void Step::setScreen(const Screen& s) {
    StepMore& m = more.edit();
    m.hasScreen = true;
    m.screen = s;
}

namespace {

// A script's line ending is its first line's: CR LF there, CR LF throughout
// when it is written again.
bool firstLineEndsInCrLf(const std::string& text) {
    const size_t nl = text.find('\n');
    return nl != std::string::npos && nl > 0 && text[nl - 1] == '\r';
}

}  // namespace

bool parseScript(const std::string& text, Script* out, std::string* err) {
    Reader r(text);
    if (!r.run(out, err)) return false;
    out->crlf = firstLineEndsInCrLf(text);
    return true;
}

bool loadScript(const std::string& path, Script* out, std::string* err, bool keyList) {
    const std::string name = shown(path);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *err = name + ": cannot read the script (" + std::strerror(errno) + ")";
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *err = name + (S_ISDIR(st.st_mode) ? ": is a directory, not a script"
                                           : ": is no regular file, not a script");
        return false;
    }
    if (uint64_t(st.st_size) > kMaxScriptBytes) {
        ::close(fd);
        *err = name + ": " + std::to_string(uint64_t(st.st_size)) +
               " bytes is larger than a script may be (" + std::to_string(kMaxScriptBytes >> 20) + " MiB)";
        return false;
    }
    std::string text;
    text.resize(size_t(st.st_size));
    size_t got = 0;
    // Read at most the size seen (plus one byte to notice growth).
    char extra;
    for (;;) {
        char* at = got < text.size() ? &text[got] : &extra;
        size_t want = got < text.size() ? text.size() - got : 1;
        ssize_t n = ::read(fd, at, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *err = name + ": cannot read the script (" + std::strerror(errno) + ")";
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        if (got >= text.size()) {
            ::close(fd);
            *err = name + ": the script grew while it was read";
            return false;
        }
        got += size_t(n);
    }
    ::close(fd);
    text.resize(got);
    bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (blank) {
        *err = name + ": empty file, not a script";
        return false;
    }
    Reader r(text);
    std::string e;
    if (!r.run(out, &e)) {
        *err = name + ":" + e;
        return false;
    }
    if (!keyList && !r.sawHeaderOut) {
        *err = name + ":1: not a script: its first line is not \"vantrel script 1\"";
        return false;
    }
    out->crlf = firstLineEndsInCrLf(text);
    return true;
}

std::string actualPathFor(const std::string& scriptPath) {
    std::string base = scriptPath;
    if (base.size() > 3 && base.compare(base.size() - 3, 3, ".vt") == 0) base.resize(base.size() - 3);
    return base + ".actual.vt";
}

namespace {

std::string checkText(const Check& c) {
    switch (c.kind) {
        case Check::Row: return "expect row " + std::to_string(c.row) + " " + detail::quote(c.text) + "\n";
        case Check::Text: return "expect text " + detail::quote(c.text) + "\n";
        case Check::Cursor:
            return "expect cursor " + std::to_string(c.row) + "," + std::to_string(c.col) + "\n";
    }
    return "";
}

std::string linesText(const std::vector<std::string>& c) {
    std::string t;
    for (const auto& l : c) t += l + "\n";
    return t;
}

// A screen's block, and the block of the font it was drawn with when a
// program loaded its own.
std::string screenAndFontText(const Screen& s) {
    std::string t = formatScreen(s);
    if (s.font) t += formatFont(*s.font);
    return t;
}

void formatStep(const Step& st, size_t number, std::string* out) {
    // Notes before the first step's first line are the script's head; the
    // first step's own notes follow its "step 1" line.
    *out += "\n";
    if (number > 1) *out += linesText(st.comments());
    *out += "step " + std::to_string(number) + "\n";
    if (number == 1) *out += linesText(st.comments());
    if (st.hasScreen()) *out += screenAndFontText(st.screen());
    for (const Check& c : st.checks()) *out += checkText(c);
    *out += "key " + keyText(st.key);
    if (st.at >= 0) *out += " @" + std::to_string(st.at);
    *out += "\n";
    if (st.breakpoint) *out += "break\n";
    if (!st.checkPrinter) *out += "printer any\n";
    if (!st.printer().empty()) *out += "printer " + detail::quote(st.printer()) + "\n";
}

}  // namespace

std::string formatScript(const Script& s) {
    std::string out = "vantrel script 1\n" + linesText(s.headComments);
    out += "steps " + std::to_string(s.steps.size()) + "\n";
    if (!s.profile.empty()) out += "profile " + s.profile + "\n";
    out += std::string("hooks ") + (s.hooks ? "yes" : "no") + "\n";
    out += std::string("output ") + (s.consoleOutput ? "console" : "file") + "\n";
    if (!s.checkStartPrinter) out += "printer any\n";
    if (!s.startPrinter.empty()) out += "printer " + detail::quote(s.startPrinter) + "\n";
    for (size_t i = 0; i < s.steps.size(); ++i) formatStep(s.steps[i], i + 1, &out);
    if (s.hasFinal || s.hasExit || !s.finalChecks.empty()) {
        out += "\nfinal\n" + linesText(s.finalComments);
        if (s.hasFinal) out += screenAndFontText(s.finalScreen);
        for (const Check& c : s.finalChecks) out += checkText(c);
        if (s.hasExit && s.exitStopped)
            out += "exit stopped" + (s.stoppedAt >= 0 ? " @" + std::to_string(s.stoppedAt) : std::string()) +
                   "\n";
        else if (s.hasExit)
            out += s.exitWaiting ? "exit waiting\n" : "exit " + std::to_string(s.exitStatus) + "\n";
    } else if (!s.finalComments.empty()) {
        out += "\n" + linesText(s.finalComments);
    }
    if (!s.crlf) return out;
    // Every LF above ends a line: a quoted text writes its own as \n.
    std::string crlf;
    crlf.reserve(out.size() + out.size() / 16);
    for (char c : out) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

}  // namespace vantrel
