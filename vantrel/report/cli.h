// The launcher's report options and commands: "vantrel keys", "vantrel shot",
// and what "vantrel play" writes besides its terminal report (--html, --junit).
#pragma once

#include "vantrel/report/report.h"
#include "vantrel/report/suite.h"

#include <string>
#include <vector>

namespace vantrel {

struct ReportOptions {
    std::string html;   // --html FILE
    std::string junit;  // --junit FILE
    int jobs = 0;       // -j N; 0: the number of cores
    TextReportOptions text;
    PlayRules rules;  // how the screens were compared (for the HTML report)
};

// Reads the report option at a[*i] (and its value, advancing *i). True when
// a[*i] is one of them; a bad value sets *err.
bool parseReportOption(const std::vector<std::string>& a, size_t* i, ReportOptions* o, std::string* err);

// Colour and width for the terminal report: colour only when standard output
// is a terminal (and NO_COLOR is not set, TERM is not "dumb").
void detectTerminal(TextReportOptions* o);

// The failing steps of a plain play report, one line each (its lines after
// the result line, without notes).
std::vector<std::string> failuresOfReport(const std::string& text);

// Writes the --html and --junit files of a play, whole or not at all. False
// with a message (the run's status turns to failed).
bool writeSuiteReports(const std::vector<SuiteResult>& results, const ReportOptions& o, std::string* err);

// vantrel keys: the key name reference on standard output.
int keysCommand(const std::vector<std::string>& args);

// vantrel shot FILE.png [--keys SCRIPT] [--timeout S] -- PROGRAM [ARGS...]:
// runs the program without a terminal until it waits for a key (after the
// keys of SCRIPT, if given) and draws that screen with the machine's ROM
// font.
int shotCommand(const std::vector<std::string>& args);

}  // namespace vantrel
