#include "host/tool.h"

namespace host {

bool toolInstall(const Settings& s, bool* scripted, std::string* err) {
    *scripted = false;
    if (!s.keys.empty() || !s.tool.empty()) {
        *err = "key scripts are not available in this build";
        return false;
    }
    return true;
}

void toolDump(const Settings&) {}

void toolFinish(int) {}

}  // namespace host
