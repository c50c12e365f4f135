#pragma once

#include <optional>
#include <string>

namespace testsupport
{
/** Work that must run in a process of its own: one that ends the process itself, say. A test starts
    the test program again on a scenario (runChildScenario), which then runs instead of the tests,
    and looks at how that process ended. */
class ChildScenario
{
public:
    /** The scenario's body, in the fresh process with the framework set up; its result becomes the
        process's exit status unless it ends the process itself. */
    using Body = int (*)();

    /** Registers a scenario under name (at static initialisation: see PLINKMOOR_CHILD_SCENARIO). */
    ChildScenario (const char* name, Body body);

    /** How a child process ended. */
    struct Outcome
    {
        /** False when it was killed by a signal (or did not end in time: then it was killed). */
        bool exited = false;
        int exitStatus = -1;
        int signal = 0;
        bool timedOut = false;
        /** What it printed, stdout and stderr together. */
        std::string output;

        std::string describe() const;
    };

    /** Runs the test program on the scenario and waits at most timeoutMs for it to end. */
    static Outcome run (const char* name, int timeoutMs);

    /** The test program's main: when its arguments ask for a scenario, the scenario's status. */
    static std::optional<int> runIfAsked (int argc, char** argv);
};
} // namespace testsupport

#define PLINKMOOR_CHILD_SCENARIO_CONCAT2(a, b) a##b
#define PLINKMOOR_CHILD_SCENARIO_CONCAT(a, b) PLINKMOOR_CHILD_SCENARIO_CONCAT2 (a, b)
/** Defines a scenario: PLINKMOOR_CHILD_SCENARIO (name) { ...; return status; } */
#define PLINKMOOR_CHILD_SCENARIO(name)                                                                                 \
    static int PLINKMOOR_CHILD_SCENARIO_CONCAT (childScenario_, name)();                                               \
    static const testsupport::ChildScenario PLINKMOOR_CHILD_SCENARIO_CONCAT (childScenarioRegistration_, name) (       \
        #name, &PLINKMOOR_CHILD_SCENARIO_CONCAT (childScenario_, name));                                               \
    static int PLINKMOOR_CHILD_SCENARIO_CONCAT (childScenario_, name)()
