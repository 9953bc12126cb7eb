// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// keldrin-startup-probe [--timeout SECONDS] [--log FILE] -- PROGRAM [ARGS...]
//
// Starts PROGRAM and waits until one of its top-level windows (found by _NET_WM_PID) is viewable,
// that is mapped with every ancestor mapped: under a window manager, the moment its frame goes on
// the screen. Prints "<milliseconds from start> <pid> <CPU milliseconds>" and exits, leaving
// PROGRAM running for the caller to measure and stop. The CPU figure is the time PROGRAM's threads
// have spent on a processor until then, which a busy machine disturbs far less than the first. The clock starts just
// before fork(), so the figure includes loading the program and its libraries. PROGRAM's output goes to FILE (default
// /dev/null), so that a caller reading this probe's output through a pipe is not held up by PROGRAM. Exit codes: 0
// shown, 1 timed out or PROGRAM ended first (PROGRAM is killed), 2 usage or no display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

Atom g_pidAtom = None;

int ignoreXErrors(Display*, XErrorEvent*)
{
    // A window can vanish between the event that named it and the query; that is not a failure.
    return 0;
}

bool windowPid(Display* dpy, Window w, pid_t* pid)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, g_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            != Success
        || !data)
        return false;
    const bool ok = type == XA_CARDINAL && format == 32 && count == 1;
    if (ok)
        *pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    return ok;
}

bool isViewable(Display* dpy, Window w)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(dpy, w, &attributes) && attributes.map_state == IsViewable;
}

// Looks for a viewable window of the process in w and below: a client window sits inside its
// window manager's frame, one or two levels down.
bool shownIn(Display* dpy, Window w, pid_t pid, int depth)
{
    pid_t owner = 0;
    if (windowPid(dpy, w, &owner) && owner == pid && isViewable(dpy, w))
        return true;
    if (depth == 0)
        return false;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = shownIn(dpy, children[i], pid, depth - 1);
    if (children)
        XFree(children);
    return found;
}

// Time on a processor of every thread of the process so far, from /proc/PID/task/*/schedstat.
double cpuMilliseconds(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    unsigned long long ns = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (FILE* f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r")) {
            unsigned long long onCpu = 0;
            if (std::fscanf(f, "%llu", &onCpu) == 1)
                ns += onCpu;
            std::fclose(f);
        }
    }
    closedir(dir);
    return double(ns) / 1e6;
}

int usage()
{
    std::fprintf(stderr, "usage: keldrin-startup-probe [--timeout SECONDS] [--log FILE] -- PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    double timeoutSeconds = 30;
    const char* logPath = "/dev/null";
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeoutSeconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc)
            logPath = argv[++i];
        else
            return usage();
    }
    if (i >= argc)
        return usage();

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "keldrin-startup-probe: cannot open the X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreXErrors);
    g_pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("keldrin-startup-probe: fork");
        return 2;
    }
    if (pid == 0) {
        close(ConnectionNumber(dpy));
        const int fd = open(logPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
        execvp(argv[i], argv + i);
        std::fprintf(stderr, "keldrin-startup-probe: cannot start %s: %s\n", argv[i], std::strerror(errno));
        _exit(127);
    }

    const auto deadline = start + std::chrono::duration<double>(timeoutSeconds);
    pollfd pfd {ConnectionNumber(dpy), POLLIN, 0};
    bool shown = false;
    while (!shown && Clock::now() < deadline) {
        while (!shown && XPending(dpy)) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == MapNotify)
                shown = shownIn(dpy, event.xmap.window, pid, 3);
        }
        if (shown)
            break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "keldrin-startup-probe: %s ended before its window was shown\n", argv[i]);
            return 1;
        }
        // A map that happened before the window carried its pid is caught by a look at the whole tree.
        if (poll(&pfd, 1, 20) == 0)
            shown = shownIn(dpy, root, pid, 3);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double cpuMs = shown ? cpuMilliseconds(pid) : 0;
    if (!shown) {
        std::fprintf(stderr, "keldrin-startup-probe: no window of %s after %.0f s\n", argv[i], timeoutSeconds);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }
    std::printf("%.1f %d %.1f\n", ms, int(pid), cpuMs);
    return 0;
}
