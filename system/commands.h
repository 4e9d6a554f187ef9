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

// The service wrapper by its full path: the one in the machine's own system
// folder (looked for through NativeSystemFolderSeen from a 32-bit program),
// else the one in the Windows folder, else the system folder's path, where
// nothing may be found yet. Never a bare name that a PATH search resolves.
std::string ServiceWrapperPath(SystemInfo& system, FileSystem& fs);

// The command line the service entry records: the wrapper's path quoted,
// then the service name and the configuration file.
std::string ServiceProgramText(const std::string& wrapperPath);

// The service command texts, each beginning with one blank. The create
// command's binPath value holds the wrapper's path between \" pairs.
std::string CreateServiceCommandText(const std::string& wrapperPath);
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
