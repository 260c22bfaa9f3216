// Two random scripts, an expected one and a run (split at a line "==="):
// comparing them, reporting and rewriting the script from the run never
// reads out of bounds, whatever their sizes, masks and checks; a run compared
// with itself passes its screens.
#include "fuzz/fuzz_input.h"
#include "vantrel/vantrel.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t cut = text.find("\n===\n");
    std::string first = text.substr(0, cut), second = cut == std::string::npos ? first : text.substr(cut + 5);
    vantrel::Script e, a, u;
    std::string err, why;
    if (!vantrel::parseScript(first, &e, &err) || !vantrel::parseScript(second, &a, &err)) return 0;
    for (bool ignore : {false, true}) {
        vantrel::PlayRules rules;
        rules.compare.ignoreAttributes = ignore;
        vantrel::PlayResult r = vantrel::comparePlay(e, a, rules);
        fuzzin::check(r.verdicts.size() == e.steps.size());
        fuzzin::check(!vantrel::playReport(r, "s.vt").empty());
    }
    if (vantrel::updatedScript(e, a, &u, &why)) {
        vantrel::Script back;
        fuzzin::check(vantrel::parseScript(vantrel::formatScript(u), &back, &err));
    } else {
        fuzzin::check(!why.empty());
    }
    // A script's screens match themselves.
    vantrel::PlayResult self = vantrel::comparePlay(e, e);
    for (const auto& f : self.findings) fuzzin::check(f.kind != vantrel::Finding::Screen);
    return 0;
}
