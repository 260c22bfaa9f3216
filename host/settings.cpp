// The host's settings: the PC_* environment variables, read once at start-up
// (see host.h for each one and its values).
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "host/hostkey.h"
#include "vantrel/text.h"

namespace host {

namespace {

// A decimal number of the whole text in [lo, hi] (the tool's own parser, so
// settings and scripts read numbers alike).
bool number(const std::string& text, int lo, int hi, int* out) {
    long v = 0;
    if (!vantrel::detail::parseInt(text, lo, hi, &v)) return false;
    *out = int(v);
    return true;
}

// YYYY-MM-DDTHH:MM:SS[.hh], every field its digits exactly.
bool parseInstant(const std::string& t, pc::DateTime* d) {
    static const char kShape[] = "dddd-dd-ddTdd:dd:dd.dd";
    if (t.size() != 19 && t.size() != 22) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char want = kShape[i];
        const bool ok = want == 'd'   ? (t[i] >= '0' && t[i] <= '9')
                        : want == 'T' ? (t[i] == 'T' || t[i] == 't' || t[i] == ' ')
                                      : t[i] == want;
        if (!ok) return false;
    }
    pc::DateTime v;
    auto field = [&](size_t at, size_t n, int lo, int hi, int* out) {
        return number(t.substr(at, n), lo, hi, out);
    };
    if (!field(0, 4, 1980, 2099, &v.year) || !field(5, 2, 1, 12, &v.month) || !field(11, 2, 0, 23, &v.hour) ||
        !field(14, 2, 0, 59, &v.minute) || !field(17, 2, 0, 59, &v.second))
        return false;
    if (!field(8, 2, 1, pc::daysInMonth(v.year, v.month), &v.day)) return false;
    if (t.size() == 22 && !field(20, 2, 0, 99, &v.hundredths)) return false;
    *d = v;
    return true;
}

std::string lower(std::string v) {
    for (char& c : v) c = char(std::tolower(static_cast<unsigned char>(c)));
    return v;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// PC_TOOL with its mode word in lower case; what follows the colon (a file
// name, a descriptor number) stays exactly as given.
std::string normaliseTool(const std::string& v) {
    const size_t colon = v.find(':');
    if (colon == std::string::npos) return lower(v);
    return lower(v.substr(0, colon)) + v.substr(colon);
}

bool parseClock(const std::string& given, Settings* s, std::string* err) {
    const std::string v = lower(given);
    if (v == "real") {
        s->virtualClock = false;
        return true;
    }
    const std::string kVirtual = "virtual";
    if (v.compare(0, kVirtual.size(), kVirtual) == 0) {
        std::string rest = v.substr(kVirtual.size());
        s->virtualClock = true;
        if (rest.empty()) return true;
        if (rest[0] == ':') {
            rest = rest.substr(1);
            std::string when = rest, step;
            size_t comma = rest.find(',');
            if (comma != std::string::npos) {
                when = rest.substr(0, comma);
                step = rest.substr(comma + 1);
            }
            bool ok = when.empty() || parseInstant(when, &s->clockStart);
            // A clock that never moves would hold every delay for ever.
            if (ok && comma != std::string::npos) ok = number(step, 1, 360000, &s->clockStep);
            if (ok) return true;
        }
    }
    *err = "PC_CLOCK: bad value \"" + given +
           "\" (expected real, or virtual[:YYYY-MM-DDTHH:MM:SS.hh[,STEP]] with STEP 1..360000 "
           "hundredths per read)";
    return false;
}

}  // namespace

bool parseSettings(Settings* s, std::string* err, EnvGet get) {
    if (get == nullptr) get = [](const char* n) -> const char* { return std::getenv(n); };
    auto val = [&](const char* name) -> std::string {
        const char* v = get(name);
        return v ? std::string(v) : std::string();
    };
    Settings out;
    std::string v = val("PC_PROFILE");
    // NAME[,OPTION...]: the machine, then options of its BIOS.
    const std::string name = v.substr(0, v.find(','));
    if (!v.empty() && !pc::profileFromName(lower(name), &out.profile)) {
        *err = "PC_PROFILE: unknown machine profile \"" + name +
               "\" (expected vga, ega, ega6, egamono, cga, mda, cgamda, pgc, pgcbeside, pcjr, "
               "convertible or noega)";
        return false;
    }
    for (size_t at = v.find(','); at != std::string::npos;) {
        const size_t next = v.find(',', at + 1);
        const std::string opt =
            v.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (lower(opt) == "rows-in-cx") {
            out.bootOptions.rowsInCx = true;
        } else {
            *err = "PC_PROFILE: unknown option \"" + opt + "\" of \"" + v + "\" (expected rows-in-cx)";
            return false;
        }
        at = next;
    }
    v = val("PC_PRINTER");
    if (!v.empty()) out.printer = v;
    out.keys = val("PC_KEYS");
    if (!out.keys.empty() && isDirectory(out.keys)) {
        *err = "PC_KEYS: \"" + out.keys + "\" is a directory, not a key script";
        return false;
    }
    out.dump = val("PC_DUMP");
    v = val("PC_CLOCK");
    if (!v.empty() && !parseClock(v, &out, err)) return false;
    out.tool = normaliseTool(val("PC_TOOL"));
    v = val("PC_TTY");
    if (!v.empty()) {
        out.tty = lower(v) == "none" ? std::string("none") : v;
        out.ttyNamed = true;
    }
    v = val("PC_SPEAKER");
    if (!v.empty() && !parseSpeaker(v, &out.speaker, err)) return false;
    // Set and empty switches the host key off; not set is the default.
    if (const char* hk = get("PC_HOST_KEY")) {
        out.hostKey = 0;
        if (*hk != 0 && !parseHostKey(hk, &out.hostKey)) {
            *err = std::string("PC_HOST_KEY: bad value \"") + hk +
                   "\" (expected Ctrl+A..Ctrl+Z, Ctrl+\\, Ctrl+], Ctrl+^ or Ctrl+_, pressed twice; empty for "
                   "none)";
            return false;
        }
    }
    *s = out;
    return true;
}

}  // namespace host
