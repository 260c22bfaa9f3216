#include "vantrel/text.h"

#include "vantrel/vantrel.h"

namespace vantrel::detail {

void putUtf8(char32_t u, std::string* out) {
    if (u < 0x80) {
        out->push_back(char(u));
    } else if (u < 0x800) {
        out->push_back(char(0xC0 | (u >> 6)));
        out->push_back(char(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out->push_back(char(0xE0 | (u >> 12)));
        out->push_back(char(0x80 | ((u >> 6) & 0x3F)));
        out->push_back(char(0x80 | (u & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (u >> 18)));
        out->push_back(char(0x80 | ((u >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((u >> 6) & 0x3F)));
        out->push_back(char(0x80 | (u & 0x3F)));
    }
}

bool nextUtf8(const std::string& s, size_t* pos, char32_t* u) {
    size_t i = *pos;
    if (i >= s.size()) return false;
    uint8_t b = uint8_t(s[i]);
    int more;
    char32_t v;
    if (b < 0x80) {
        more = 0;
        v = b;
    } else if ((b & 0xE0) == 0xC0) {
        more = 1;
        v = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2;
        v = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3;
        v = b & 0x07;
    } else {
        return false;
    }
    if (i + 1 + size_t(more) > s.size()) return false;
    for (int k = 1; k <= more; ++k) {
        uint8_t c = uint8_t(s[i + size_t(k)]);
        if ((c & 0xC0) != 0x80) return false;
        v = (v << 6) | (c & 0x3F);
    }
    *pos = i + 1 + size_t(more);
    *u = v;
    return true;
}

std::string hex2(uint8_t v) {
    static const char kHex[] = "0123456789ABCDEF";
    return std::string{kHex[v >> 4], kHex[v & 15]};
}

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool parseHex2(const std::string& s, size_t pos, uint8_t* v) {
    if (pos + 2 > s.size()) return false;
    int h = hexDigit(s[pos]), l = hexDigit(s[pos + 1]);
    if (h < 0 || l < 0) return false;
    *v = uint8_t(h * 16 + l);
    return true;
}

bool parseInt(const std::string& s, long lo, long hi, long* v) {
    if (s.empty() || s.size() > 9) return false;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '-') {
        neg = true;
        i = 1;
        if (s.size() == 1) return false;
    }
    long n = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        n = n * 10 + (s[i] - '0');
    }
    if (neg) n = -n;
    if (n < lo || n > hi) return false;
    *v = n;
    return true;
}

std::string quote(const std::string& bytes) {
    std::string q = "\"";
    for (unsigned char c : bytes) {
        switch (c) {
            case '"': q += "\\\""; break;
            case '\\': q += "\\\\"; break;
            case '\n': q += "\\n"; break;
            case '\r': q += "\\r"; break;
            case '\t': q += "\\t"; break;
            default:
                if (c >= 0x20 && c < 0x7F)
                    q.push_back(char(c));
                else
                    q += "\\x" + hex2(c);
        }
    }
    return q + "\"";
}

bool unquote(const std::string& s, size_t start, std::string* bytes, size_t* end, std::string* err) {
    if (start >= s.size() || s[start] != '"') {
        *err = "expected a quoted text";
        return false;
    }
    std::string out;
    for (size_t i = start + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            *bytes = out;
            *end = i + 1;
            return true;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i >= s.size()) break;
        switch (s[i]) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'x': {
                uint8_t v;
                if (!parseHex2(s, i + 1, &v)) {
                    *err = "bad escape \\x: two hex digits expected";
                    return false;
                }
                out.push_back(char(v));
                i += 2;
                break;
            }
            default:
                *err = "unknown escape \\" + shown(std::string(1, s[i])) +
                       " (use \\\" \\\\ \\n \\r \\t or \\xHH)";
                return false;
        }
    }
    *err = "quoted text has no closing quote";
    return false;
}

}  // namespace vantrel::detail
