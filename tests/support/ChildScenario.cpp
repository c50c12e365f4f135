/*
 * Runs a named function in a fresh process of the test program itself and reports how that process
 * ended. Registration fills a map during static initialisation; run starts the program again with
 * a flag and the name, gathers its output through a pipe and then collects its status. The new
 * process registers the same scenarios, and runIfAsked finds the body by name there, so main must
 * call it before starting the tests.
 */
#include "support/ChildScenario.h"

#include "support/ScratchFolder.h"

#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
namespace
{
constexpr const char* scenarioFlag = "--child-scenario";

std::map<std::string, ChildScenario::Body>& scenarios()
{
    // Made on first use, since scenarios register from static objects whose order across source
    // files is not fixed.
    static std::map<std::string, ChildScenario::Body> registered;
    return registered;
}

std::string programPath()
{
    char path[4096] {};
    const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return length > 0 ? std::string (path, (size_t) length) : std::string();
}

/** This process's environment with one variable set to value. */
std::vector<std::string> environmentWith (const std::string& variable, const std::string& value)
{
    std::vector<std::string> environment;
    const auto prefix = variable + "=";
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp (*entry, prefix.c_str(), prefix.size()) != 0)
            environment.emplace_back (*entry);
    environment.push_back (prefix + value);
    return environment;
}

// The result points into the strings themselves, so they must outlive its use unchanged; the
// closing null ends the list for posix_spawn.
std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& text : strings)
        pointers.push_back (text.data());
    pointers.push_back (nullptr);
    return pointers;
}

/** Reads what is there of the pipe within the wait; false once it has closed. */
bool readSome (int pipe, std::string& into, int waitMs)
{
    pollfd waiting { pipe, POLLIN, 0 };
    // A quiet or interrupted wait counts as still open, which lets run check its deadline.
    if (::poll (&waiting, 1, waitMs) <= 0)
        return true;
    char chunk[4096];
    const auto got = ::read (pipe, chunk, sizeof (chunk));
    if (got <= 0)
        return false;
    into.append (chunk, (size_t) got);
    return true;
}
} // namespace

ChildScenario::ChildScenario (const char* name, Body body)
{
    scenarios()[name] = body;
}

std::string ChildScenario::Outcome::describe() const
{
    // Checked first, since the kill after a timeout would otherwise read as an ordinary death by
    // signal.
    if (timedOut)
        return "did not end in time; its output:\n" + output;
    if (! exited)
        return "was killed by signal " + std::to_string (signal) + " (" + ::strsignal (signal) + "); its output:\n"
               + output;
    return "exited with status " + std::to_string (exitStatus) + "; its output:\n" + output;
}

ChildScenario::Outcome ChildScenario::run (const char* name, int timeoutMs)
{
    Outcome outcome;
    int pipes[2];
    // Close-on-exec keeps both original ends out of the child, which holds only the copies made on
    // stdout and stderr.
    if (::pipe2 (pipes, O_CLOEXEC) != 0)
        return outcome;

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_adddup2 (&actions, pipes[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2 (&actions, pipes[1], STDERR_FILENO);
    const auto program = programPath();
    std::string flag = scenarioFlag, scenario = name;
    char* arguments[] = { const_cast<char*> (program.c_str()), flag.data(), scenario.data(), nullptr };
    // A child that ends itself leaves its temporary files: they go into a folder that goes here.
    const ScratchFolder temporary;
    auto environment = environmentWith ("TMPDIR", temporary.getFolder().getFullPathName().toStdString());
    auto pointers = pointersTo (environment);
    pid_t child = -1;
    const int spawned = ::posix_spawn (&child, program.c_str(), &actions, nullptr, arguments, pointers.data());
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (pipes[1]);
    // With the parent's write end closed, reading meets the end of the pipe once the child's
    // copies are gone.
    if (spawned != 0)
    {
        ::close (pipes[0]);
        outcome.output = "could not start " + program;
        return outcome;
    }

    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (readSome (pipes[0], outcome.output, 50))
        if (std::chrono::steady_clock::now() > giveUpAt)
        {
            outcome.timedOut = true;
            ::kill (child, SIGKILL);
            break;
        }
    ::close (pipes[0]);

    int status = 0;
    ::waitpid (child, &status, 0);
    // A child returning 3 gives exited, 3 and signal 0; one that aborts gives not exited, -1 and
    // SIGABRT.
    outcome.exited = ! outcome.timedOut && WIFEXITED (status);
    outcome.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    outcome.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return outcome;
}

std::optional<int> ChildScenario::runIfAsked (int argc, char** argv)
{
    if (argc < 3 || std::strcmp (argv[1], scenarioFlag) != 0)
        return std::nullopt;
    const auto found = scenarios().find (argv[2]);
    // An unknown name still yields a status, so it is not mistaken for a run without a scenario.
    if (found == scenarios().end())
        return 127;
    return found->second();
}
} // namespace testsupport
