// kv20-grant-access: installs the udev rule that lets the logged-in user open the mouse, then has
// udev apply it to the nodes already there. It runs as root, so it takes no path and no text from
// whoever starts it: the rule is the one compiled in, the programs it runs have fixed paths and a
// fixed environment.
#include "UdevRuleText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kv20::grant::kRuleName;
using kv20::grant::kRuleText;

constexpr const char *kRulesDirectory = "/etc/udev/rules.d";

bool report(const char *what, const std::string &path) {
    std::fprintf(stderr, "kv20-grant-access: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    return false;
}

bool writeAll(int fd, const unsigned char *data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Written beside the target and renamed over it, so that udev never reads half a rule.
bool installRule() {
    for (const char *directory : {"/etc/udev", kRulesDirectory})
        if (::mkdir(directory, 0755) != 0 && errno != EEXIST)
            return report("cannot create", directory);
    const std::string target = std::string(kRulesDirectory) + "/" + kRuleName;
    std::string temporary = std::string(kRulesDirectory) + "/." + kRuleName + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return report("cannot create", temporary);
    const bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, kRuleText, sizeof kRuleText) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!written) {
        errno = savedErrno;
        report("cannot write", temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        report("cannot replace", target);
        ::unlink(temporary.c_str());
        return false;
    }
    if (const int directory = ::open(kRulesDirectory, O_RDONLY | O_DIRECTORY); directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

const char *findUdevadm() {
    for (const char *path : {"/usr/bin/udevadm", "/bin/udevadm", "/usr/sbin/udevadm", "/sbin/udevadm"})
        if (::access(path, X_OK) == 0)
            return path;
    return nullptr;
}

// The exit code of program with arguments, or -1 when it could not run or was killed.
int run(const char *program, std::initializer_list<const char *> arguments) {
    std::vector<char *> argv{const_cast<char *>(program)};
    for (const char *argument : arguments)
        argv.push_back(const_cast<char *>(argument));
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char *environment[] = {path, nullptr};
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::execve(program, argv.data(), environment);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int main(int argc, char **argv) {
    // Shows what would be installed; changes nothing.
    if (argc == 2 && std::strcmp(argv[1], "--print-rule") == 0) {
        const bool printed = std::fwrite(kRuleText, 1, sizeof kRuleText, stdout) == sizeof kRuleText;
        return printed && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 1) {
        std::fputs("usage: kv20-grant-access\n"
                   "Installs the Gaming Mouse KV20 udev rule and applies it; takes no arguments.\n",
                   stderr);
        return 2;
    }
    if (::geteuid() != 0) {
        std::fputs("kv20-grant-access: must run as root (pkexec kv20-grant-access)\n", stderr);
        return 1;
    }
    ::umask(022);
    if (!installRule())
        return 1;
    const char *udevadm = findUdevadm();
    if (!udevadm) {
        std::fputs("kv20-grant-access: udevadm not found; the rule applies when the mouse is plugged in again\n",
                   stderr);
        return 1;
    }
    if (run(udevadm, {"control", "--reload-rules"}) != 0 ||
        run(udevadm, {"trigger", "--subsystem-match=hidraw", "--action=change"}) != 0) {
        std::fputs("kv20-grant-access: udev did not take the rule; it applies when the mouse is plugged in again\n",
                   stderr);
        return 1;
    }
    // Returns once udev has processed the events, so that the caller's next listing sees access.
    run(udevadm, {"settle", "--timeout=5"});
    return 0;
}
