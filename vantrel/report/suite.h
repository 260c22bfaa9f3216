// Suites: many scripts played in parallel, each in a process of its own, and
// the one-line summary at the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

// The scripts named on a command line: a file as given, a folder as its
// *.vt files in name order (not the NAME.actual.vt records of failed runs).
// False with a message for a name that is neither.
bool expandScripts(const std::vector<std::string>& names, std::vector<std::string>* files, std::string* err);

// What a script's run hands back besides its exit status and its output.
struct ScriptAccount {
    std::string summary;                // the result line ("PASS NAME: ...")
    std::string report;                 // the whole report as printed (a run in this process)
    std::vector<std::string> failures;  // one line per failing step
    std::string actual;                 // the run as a script (text), "" if none
};

struct SuiteResult {
    std::string file;
    int status = 0;      // 0 pass, 1 fail, 2 bad script; other: the run broke
    std::string output;  // what the run printed (standard output and error)
    ScriptAccount account;
    double seconds = 0;
};

// Plays one script: prints its result on standard output, fills *account,
// returns the exit status.
using ScriptRun = std::function<int(const std::string& file, ScriptAccount* account)>;

// The status of a script's run that the user stopped (a shown play): the
// suite starts no more runs, and counts it and the ones left as failed.
constexpr int kStoppedRunStatus = 3;

// Runs `run` for each file in a child process of its own, at most `jobs` at
// once, with its standard output and error captured. `done` is called for
// each result in the order of `files`, as soon as it and all before it have
// ended. A child that dies without a status counts as failed with a note.
std::vector<SuiteResult> runSuite(const std::vector<std::string>& files, int jobs, const ScriptRun& run,
                                  const std::function<void(const SuiteResult&)>& done);

// "N passed, M failed".
std::string suiteSummary(const std::vector<SuiteResult>& results);

// The worst status of a suite: 0 only when all passed.
int suiteStatus(const std::vector<SuiteResult>& results);

}  // namespace vantrel
