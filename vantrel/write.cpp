// A file written whole or not at all: written beside its final name and
// renamed over it, so a kill or a full disk at any moment leaves the old file
// or the new one, never a part.
#include "vantrel/vantrel.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantrel {

namespace {

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, const std::string& text, int* error) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, std::min<size_t>(text.size() - done, 1 << 20));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The signals that end a process from the terminal or the system wait while
// the file is made, so the temporary file is removed or renamed before they
// act.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGXFSZ}) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

}  // namespace

bool writeFileWhole(const std::string& given, const std::string& text, std::string* err) {
    const std::string name = shown(given);
    // A link stays a link: the file it names is the one replaced.
    std::string path = given;
    struct stat link {};
    if (::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = ::realpath(given.c_str(), nullptr);
        if (real) {
            path = real;
            std::free(real);
        }
    }
    struct stat old {};
    bool exists = ::stat(path.c_str(), &old) == 0;
    auto failed = [&](const std::string& what, int e) {
        *err = name + ": " + what + " (" + std::strerror(e) + ")" +
               (exists ? "; the file is as it was" : "; nothing was written");
        return false;
    };
    if (exists && !S_ISREG(old.st_mode)) {
        *err = name + ": is no regular file; nothing was written";
        return false;
    }
    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    SignalsHeld held;
    // The temporary file is hidden and unique in the same folder, so the
    // rename stays on one file system.
    std::string dir = folderOf(path);
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string templ = dir + "/." + base + ".vantrel-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    // An unnamed file first (nothing is left behind if the process is killed
    // while writing); it gets its temporary name only when it is complete.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    bool unnamed = fd >= 0;
    if (!unnamed) fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return failed("cannot create a temporary file beside it", errno);
    std::string temp = unnamed ? std::string() : std::string(buf.data());
    int e = 0;
    bool ok = writeAll(fd, text, &e);
    if (ok && fchmod(fd, mode) != 0) ok = false, e = errno;
    if (ok && fsync(fd) != 0) ok = false, e = errno;
    if (ok && unnamed) {
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        // mkstemp only picks a free name; the complete file takes it.
        int pick = mkostemp(buf.data(), O_CLOEXEC);
        if (pick >= 0) {
            ::close(pick);
            ::unlink(buf.data());
        }
        temp = buf.data();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
            ok = false, e = errno;
        if (!ok) temp.clear();
    }
    if (::close(fd) != 0 && ok) ok = false, e = errno;
    if (!ok) {
        if (!temp.empty()) ::unlink(temp.c_str());
        return failed("cannot write it", e);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        e = errno;
        ::unlink(temp.c_str());
        return failed("cannot put it in place", e);
    }
    // The rename itself reaches the disk with the folder.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace vantrel
