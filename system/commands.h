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
// then the service name and the configuration file's path
// (ServiceConfigurationPath, system/locations.h).
std::string ServiceProgramText(const std::string& wrapperPath, const std::string& configurationPath);

// The service command texts, each beginning with one blank. The create
// command's binPath value holds the wrapper's path between \" pairs.
std::string CreateServiceCommandText(const std::string& wrapperPath, const std::string& configurationPath);
// The same values set on an entry that exists already (an earlier
// installation's): program path, start type and display name.
std::string ConfigServiceCommandText(const std::string& wrapperPath, const std::string& configurationPath);
std::string DescribeServiceCommandText();
std::string RemoveServiceCommandText();

// The three ways this program starts another one, each waiting for it:
//   StartAndWait          a command line as a new process (Processes::Start)
//   ShellExecuteAndWait   a program through the shell (the Processes port)
//   RunThroughCmdAndWait  a command text through cmd.exe, itself started
//                         through the shell

// Runs "/d /c" + command text through cmd.exe of the system folder and
// waits. `started` tells whether the command interpreter was started; the
// exit status is the one the interpreter passed back.
ShellExecuteResult RunThroughCmdAndWait(Ports& ports, const std::string& commandText);

// The commands of the service's registration, by the service tool's own
// names for them.
enum class ServiceStep { Create, Config, Describe };
const char* ServiceStepName(ServiceStep step);  // "create", "config", "description"

// What the service tool answered, in words: "ended with exit code 5
// (access denied)", "could not be started (the command interpreter did not
// start)", "gave back no exit status".
std::string ServiceToolAnswer(const ShellExecuteResult& run);

// What the registration of the product service came to. It stops at the
// first command that failed; `failedStep` and `failedRun` tell which and how.
struct ServiceRegistration {
    bool ok = true;
    ServiceStep failedStep = ServiceStep::Create;
    ShellExecuteResult failedRun;
    // False when a command interpreter could not even be started.
    bool AllStarted() const { return ok || failedRun.started; }
};

// Registers the product service: the create command; when it answers that
// the service exists (an earlier installation's entry), the config command
// sets that entry to the same values; after 591 ms (and one yield) the
// description. Every command's exit status is read: 0 is success.
ServiceRegistration InstallService(Ports& ports);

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

// Starts a command line as a new process with a window style and waits for
// it. Throws when the program cannot be started.
void StartAndWait(Ports& ports, const std::string& commandLine, WindowStyle style);

}  // namespace zd
