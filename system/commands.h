// The command runner and the product service, driven through the system's
// command-line tools.
#pragma once

#include <string>

#include "platform/ports.h"

namespace zd {

// Full path of a tool in the system folder: GetSystemDir + "\" + file name.
std::string SystemToolPath(SystemInfo& system, const std::string& fileName);

// taskkill by its full path, ending every process of the image name:
// "<system>\taskkill.exe" /im "<image>" /f
std::string KillCommand(SystemInfo& system, const std::string& imageName);

// The service command texts, each beginning with one blank.
std::string CreateServiceCommandText();
std::string DescribeServiceCommandText();
std::string RemoveServiceCommandText();

// Runs "/d /c" + command text through cmd.exe of the system folder and
// waits.
// True when the command interpreter was started.
bool RunCmdAndWait(Ports& ports, const std::string& commandText);
// Same, also giving back the exit status passed back by the interpreter.
ShellRun RunCmdAndWaitStatus(Ports& ports, const std::string& commandText);

bool InstallService(Ports& ports);
bool DescribeService(Ports& ports);

// Outcome of the service deletion, from the service tool's exit status.
// Unconfirmed: the interpreter started, but no process came back to wait
// for, so no exit status tells what happened.
enum class RemoveServiceOutcome { NotStarted, Deleted, NotInstalled, Failed, Unconfirmed };
struct RemoveServiceResult {
    RemoveServiceOutcome outcome = RemoveServiceOutcome::NotStarted;
    std::uint32_t exitCode = 0;
    bool Started() const { return outcome != RemoveServiceOutcome::NotStarted; }
};
RemoveServiceResult RemoveService(Ports& ports);

// Starts a command line with a window style and waits for the process.
// Throws when the program cannot be started.
void ShellAndWait(Ports& ports, const std::string& commandLine, WindowStyle style);

}  // namespace zd
