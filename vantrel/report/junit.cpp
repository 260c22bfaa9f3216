// JUnit XML for CI servers: one test suite, one test case per script.
#include "vantrel/report/report.h"

#include <cstdio>

namespace vantrel {

namespace {

// Text for XML content and attribute values. XML 1.0 has no way to write most
// control characters, not even escaped: they are written as "\xHH", as the
// script format writes them, and bytes that are no UTF-8 likewise.
std::string xmlText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"': out += "&quot;"; continue;
            case '\n': out += "&#10;"; continue;
            case '\t': out += "&#9;"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
            continue;
        }
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        // A well-formed UTF-8 sequence passes; anything else is escaped.
        size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(s, i, len);
            i += len - 1;
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        }
    }
    return out;
}

std::string seconds(double s) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", s < 0 ? 0.0 : s);
    return b;
}

}  // namespace

std::string junitReport(const std::vector<JUnitCase>& cases) {
    int failures = 0, errors = 0;
    double total = 0;
    for (const auto& c : cases) {
        failures += !c.passed && !c.error;
        errors += c.error;
        total += c.seconds;
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                         std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\"";
    out += "<testsuites name=\"vantrel\"" + counts + " time=\"" + seconds(total) + "\">\n";
    out += "  <testsuite name=\"vantrel\"" + counts + " skipped=\"0\" time=\"" + seconds(total) + "\">\n";
    for (const auto& c : cases) {
        out += "    <testcase name=\"" + xmlText(c.file) + "\" classname=\"vantrel\" time=\"" +
               seconds(c.seconds) + "\"";
        if (c.passed && c.output.empty()) {
            out += "/>\n";
            continue;
        }
        out += ">\n";
        if (!c.passed) {
            std::string message;
            for (const auto& f : c.failures) message += (message.empty() ? "" : "; ") + f;
            if (message.empty()) message = c.error ? "the script cannot be used" : "failed";
            const char* tag = c.error ? "error" : "failure";
            out += std::string("      <") + tag + " message=\"" + xmlText(message) + "\" type=\"" +
                   (c.error ? "bad script" : "vantrel") + "\">";
            for (const auto& f : c.failures) out += xmlText(f) + "&#10;";
            out += std::string("</") + tag + ">\n";
        }
        if (!c.output.empty()) out += "      <system-out>" + xmlText(c.output) + "</system-out>\n";
        out += "    </testcase>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

}  // namespace vantrel
