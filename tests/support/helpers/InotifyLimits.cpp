// Test helper: runs a program under inotify limits of its own, in a user namespace made for it. The kernel
// counts inotify instances and watches per user in each namespace, bounded by every namespace above, so a
// test can use them up for real without touching the machine's limits or anyone else's share.
// Usage: orvex_inotify_limits [--instances N] [--watches N] -- PROGRAM [ARGUMENT...]
//        orvex_inotify_limits --in PID [--instances N] [--watches N]
// The second form changes the limits of the namespace PID runs in (one the first form made). The program
// keeps the helper's user id, environment and process id; it is killed when the helper's parent dies.
// Exit status 125 when the namespace or a limit cannot be set.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int failed(const std::string &what) {
    std::fprintf(stderr, "orvex_inotify_limits: %s: %s\n", what.c_str(), std::strerror(errno));
    return 125;
}

bool writeFile(const std::string &path, const std::string &text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// This process's own user and group ids, and no others, in the namespace it has just made.
bool mapOwnIds(uid_t uid, gid_t gid) {
    return writeFile("/proc/self/setgroups", "deny") &&
           writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") &&
           writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
}

} // namespace

int main(int argc, char **argv) {
    std::string instances;
    std::string watches;
    std::string in;
    int programAt = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            programAt = i + 1;
            break;
        }
        if (i + 1 >= argc)
            return 2;
        if (option == "--instances")
            instances = argv[++i];
        else if (option == "--watches")
            watches = argv[++i];
        else if (option == "--in")
            in = argv[++i];
        else
            return 2;
    }
    if (in.empty() == (programAt == 0 || programAt >= argc))
        return 2;

    const pid_t parent = ::getppid();
    if (!in.empty()) {
        // Its creator's user owns the namespace, so this process may enter it with every capability there.
        const int fd = ::open(("/proc/" + in + "/ns/user").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWUSER) != 0)
            return failed("entering the user namespace of " + in);
        ::close(fd);
    } else {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER) != 0)
            return failed("making a user namespace");
        if (!mapOwnIds(uid, gid))
            return failed("mapping the user and group ids");
    }
    // Until exec, the namespace's maker holds every capability in it, the one these limits ask for too.
    if (!instances.empty() && !writeFile("/proc/sys/user/max_inotify_instances", instances))
        return failed("setting max_inotify_instances");
    if (!watches.empty() && !writeFile("/proc/sys/user/max_inotify_watches", watches))
        return failed("setting max_inotify_watches");
    if (!in.empty())
        return 0;

    // A new set of credentials cleared what the parent asked for: the program dies with the test again.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        return 1;
    ::execv(argv[programAt], argv + programAt);
    return failed(std::string("starting ") + argv[programAt]);
}
