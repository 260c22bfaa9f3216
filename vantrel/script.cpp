// The script: keys by name, golden-grid screens, breakpoints and printer
// output, as a text a person can read and edit.
//
//   vantrel script 1
//   steps 2
//   hooks yes
//   output console
//   step 1
//   screen 80x25 ... end        the screen at this step's pre-key hook
//   key F1 @35                  the key, read 35 hundredths after the start
//   break                       the post-key hook asks for a breakpoint
//   printer "doing breakpoint\n"   printed after this key
//   step 2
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

#include <fstream>
#include <sstream>

namespace vantrel {

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string l = text.substr(i, j - i);
        if (!l.empty() && l.back() == '\r') l.pop_back();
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
                *err = "unknown escape: a backslash before a non-ASCII character (use \\\" \\\\ \\n \\r \\t or \\xHH)";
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

bool parseScript(const std::string& text, Script* out, std::string* err) {
    std::vector<std::string> lines = splitLines(text);
    Script s;
    s.keysOnly = true;
    long declared = -1;
    int declaredLine = 0;
    bool inFinal = false;
    bool sawHeader = false, sawContent = false;
    // A "step N" header or a screen waiting for the key line that makes the step.
    int headerLine = 0;
    bool pendingScreen = false;
    int pendingScreenLine = 0;
    Screen pending;
    // Comment lines waiting for the step whose key line comes next.
    std::vector<std::string> notes;

    auto fail = [&](size_t i, const std::string& msg) {
        *err = std::to_string(i + 1) + ": " + msg;
        return false;
    };

    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = trim(lines[i]);
        if (line.empty()) continue;
        if (line[0] == '#') {
            // Kept as the reader will see it again: no blank or CR at the end.
            while (line.back() == '\r' || line.back() == ' ' || line.back() == '\t') line.pop_back();
            (inFinal ? s.finalComments : notes).push_back(line);
            continue;
        }
        std::string w, rest;
        firstWord(line, &w, &rest);
        // The first line of the first step: what came before is the head.
        bool startsStep = w == "key" || w == "step" || (w == "screen" && !inFinal);
        if (startsStep && s.steps.empty() && !headerLine && !pendingScreen) {
            s.headComments.insert(s.headComments.end(), notes.begin(), notes.end());
            notes.clear();
        }

        if (w == "vantrel") {
            if (sawHeader || sawContent) return fail(i, "\"vantrel script\" must be the first line");
            if (rest != "script 1") return fail(i, "unknown script version \"" + rest + "\" (expected \"vantrel script 1\")");
            sawHeader = true;
            continue;
        }
        sawContent = true;
        if (w == "steps") {
            if (declared >= 0) return fail(i, "second \"steps\" line");
            if (!detail::parseInt(rest, 0, 1000000, &declared)) return fail(i, "expected \"steps N\"");
            declaredLine = int(i);
        } else if (w == "hooks") {
            if (rest != "yes" && rest != "no") return fail(i, "expected \"hooks yes\" or \"hooks no\"");
            s.hooks = rest == "yes";
        } else if (w == "output") {
            if (rest != "console" && rest != "file") return fail(i, "expected \"output console\" or \"output file\"");
            s.consoleOutput = rest == "console";
        } else if (w == "step") {
            if (inFinal) return fail(i, "\"step\" after \"final\"");
            if (headerLine || pendingScreen) return fail(headerLine ? size_t(headerLine) - 1 : size_t(pendingScreenLine) - 1,
                                           "step " + std::to_string(s.steps.size() + 1) + " has no \"key\" line");
            long n;
            if (!detail::parseInt(rest, 1, 1000000, &n)) return fail(i, "expected \"step N\"");
            if (n != long(s.steps.size()) + 1)
                return fail(i, "step " + std::to_string(n) + " out of order: this is step " +
                                   std::to_string(s.steps.size() + 1));
            headerLine = int(i) + 1;
        } else if (w == "screen") {
            // The block runs to its "end" line.
            size_t j = i;
            while (j < lines.size() && trim(lines[j]) != "end") ++j;
            if (j == lines.size()) return fail(i, "screen has no \"end\" line");
            std::vector<std::string> block(lines.begin() + long(i), lines.begin() + long(j) + 1);
            Screen sc;
            std::string e;
            if (!parseScreen(block, int(i) + 1, &sc, &e)) {
                // "line N: msg" -> "N: msg"
                *err = e.compare(0, 5, "line ") == 0 ? e.substr(5) : e;
                return false;
            }
            s.keysOnly = false;
            if (inFinal) {
                if (s.hasFinal) return fail(i, "second final screen");
                s.hasFinal = true;
                s.finalScreen = sc;
            } else {
                if (pendingScreen) return fail(i, "two screens for step " + std::to_string(s.steps.size() + 1));
                pendingScreen = true;
                pendingScreenLine = int(i) + 1;
                pending = sc;
            }
            i = j;
        } else if (w == "key") {
            if (inFinal) return fail(i, "\"key\" after \"final\"");
            std::vector<uint16_t> keys;
            std::string keySpec = rest, at;
            // "@T" at the end: hundredths since the start.
            size_t atPos = rest.rfind(" @");
            if (atPos != std::string::npos && (rest.back() != '"' || rest.find('"') > atPos)) {
                keySpec = trim(rest.substr(0, atPos));
                at = rest.substr(atPos + 2);
            }
            long when = -1;
            if (!at.empty() && !detail::parseInt(at, 0, 999999999, &when))
                return fail(i, "bad time \"@" + at + "\" (hundredths since the start)");
            if (keySpec.size() >= 2 && keySpec[0] == '"') {
                std::string quoted, bytes, e;
                size_t end = 0;
                if (!glyphsAsEscapes(keySpec, &quoted, &e)) return fail(i, e);
                if (!detail::unquote(quoted, 0, &bytes, &end, &e)) return fail(i, e);
                if (end != quoted.size()) return fail(i, "text after the quoted keys");
                if (!textKeys(bytes, &keys, &e)) return fail(i, e);
            } else {
                uint16_t code;
                if (keySpec.empty()) return fail(i, "\"key\" needs a key name or a quoted text");
                uint8_t hiB, loB;
                bool hexPair = keySpec.size() == 6 && keySpec[0] == '0' && (keySpec[1] == 'x' || keySpec[1] == 'X') &&
                               detail::parseHex2(keySpec, 2, &hiB) && detail::parseHex2(keySpec, 4, &loB);
                if (hexPair)
                    code = uint16_t(hiB << 8 | loB);
                else if (!pc::keyFromName(keySpec, &code))
                    return fail(i, "unknown key name \"" + keySpec + "\" (e.g. F1, Shift+F1, Up, Alt+X, Ctrl+C, Enter, a, \"text\", 0x3B00)");
                keys.push_back(code);
            }
            for (size_t k = 0; k < keys.size(); ++k) {
                Step st;
                st.key = keys[k];
                st.at = k == 0 ? int32_t(when) : -1;
                st.line = int(i) + 1;
                if (k == 0 && pendingScreen) {
                    st.hasScreen = true;
                    st.screen = pending;
                }
                if (k == 0) st.comments.swap(notes);
                s.steps.push_back(st);
            }
            pendingScreen = false;
            headerLine = 0;
        } else if (w == "break") {
            if (!rest.empty()) return fail(i, "\"break\" takes nothing");
            if (inFinal || s.steps.empty() || headerLine || pendingScreen)
                return fail(i, "\"break\" must follow the \"key\" line of its step");
            s.steps.back().breakpoint = true;
        } else if (w == "printer") {
            if (inFinal) return fail(i, "\"printer\" after \"final\": printer output belongs to the last step");
            if (headerLine || pendingScreen)
                return fail(i, "\"printer\" must follow the \"key\" line of its step");
            s.keysOnly = false;
            bool any = rest == "any";
            std::string bytes;
            if (!any) {
                std::string e;
                size_t end = 0;
                if (!detail::unquote(rest, 0, &bytes, &end, &e)) return fail(i, e + " (printer \"TEXT\" or printer any)");
                if (end != rest.size()) return fail(i, "text after the printer's quoted text");
            }
            if (s.steps.empty()) {
                s.startPrinter += bytes;
                if (any) s.checkStartPrinter = false;
            } else {
                s.steps.back().printer += bytes;
                if (any) s.steps.back().checkPrinter = false;
            }
        } else if (w == "final") {
            if (inFinal) return fail(i, "second \"final\"");
            if (headerLine || pendingScreen)
                return fail(i, "step " + std::to_string(s.steps.size() + 1) + " has no \"key\" line");
            if (!rest.empty()) return fail(i, "\"final\" takes nothing");
            inFinal = true;
            s.keysOnly = false;
            s.finalComments.insert(s.finalComments.begin(), notes.begin(), notes.end());
            notes.clear();
        } else if (w == "exit") {
            if (!inFinal) return fail(i, "\"exit\" belongs in the final part (after \"final\")");
            if (s.hasExit) return fail(i, "second \"exit\" line");
            long st;
            if (rest == "waiting") {
                s.exitWaiting = true;
            } else if (detail::parseInt(rest, 0, 255, &st)) {
                s.exitStatus = int(st);
            } else {
                return fail(i, "expected \"exit STATUS\" (0..255) or \"exit waiting\"");
            }
            s.hasExit = true;
        } else {
            return fail(i, "unknown line \"" + w + "\" (expected step, screen, key, break, printer, final, exit)");
        }
    }
    if (headerLine || pendingScreen)
        return fail(size_t(headerLine ? headerLine : pendingScreenLine) - 1,
                    "step " + std::to_string(s.steps.size() + 1) + " has no \"key\" line");
    s.finalComments.insert(s.finalComments.end(), notes.begin(), notes.end());
    if (declared >= 0 && size_t(declared) != s.steps.size())
        return fail(size_t(declaredLine), "the script declares " + std::to_string(declared) +
                                             " steps but has " + std::to_string(s.steps.size()));
    *out = s;
    return true;
}

bool loadScript(const std::string& path, Script* out, std::string* err) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *err = path + ": cannot read the script";
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    std::string e;
    if (!parseScript(ss.str(), out, &e)) {
        *err = path + ":" + e;
        return false;
    }
    return true;
}

std::string formatScript(const Script& s) {
    auto comments = [](const std::vector<std::string>& c) {
        std::string t;
        for (const auto& l : c) t += l + "\n";
        return t;
    };
    std::string out = "vantrel script 1\n" + comments(s.headComments);
    out += "steps " + std::to_string(s.steps.size()) + "\n";
    out += std::string("hooks ") + (s.hooks ? "yes" : "no") + "\n";
    out += std::string("output ") + (s.consoleOutput ? "console" : "file") + "\n";
    if (!s.checkStartPrinter) out += "printer any\n";
    if (!s.startPrinter.empty()) out += "printer " + detail::quote(s.startPrinter) + "\n";
    for (size_t i = 0; i < s.steps.size(); ++i) {
        const Step& st = s.steps[i];
        out += "\n";
        out += comments(st.comments);
        out += "step " + std::to_string(i + 1) + "\n";
        if (st.hasScreen) out += formatScreen(st.screen);
        out += "key " + keyText(st.key);
        if (st.at >= 0) out += " @" + std::to_string(st.at);
        out += "\n";
        if (st.breakpoint) out += "break\n";
        if (!st.checkPrinter) out += "printer any\n";
        if (!st.printer.empty()) out += "printer " + detail::quote(st.printer) + "\n";
    }
    if (s.hasFinal || s.hasExit) {
        out += "\nfinal\n" + comments(s.finalComments);
        if (s.hasFinal) out += formatScreen(s.finalScreen);
        if (s.hasExit) out += s.exitWaiting ? "exit waiting\n" : "exit " + std::to_string(s.exitStatus) + "\n";
    } else if (!s.finalComments.empty()) {
        out += "\n" + comments(s.finalComments);
    }
    return out;
}

}  // namespace vantrel
