#include "system/commands.h"

#include "platform/text.h"
#include "product/layout.h"
#include "product/texts.h"
#include "system/locations.h"

namespace zd {
namespace {

using product::ServiceArguments;
using product::kServiceDisplayName;
using product::kServiceName;
using product::kServiceWrapper;
using texts::kServiceDescription;

constexpr std::uint32_t kServicePause = 591;          // ms before the description
constexpr std::uint32_t kServiceDoesNotExist = 1060;  // ERROR_SERVICE_DOES_NOT_EXIST
constexpr std::uint32_t kServiceExists = 1073;        // ERROR_SERVICE_EXISTS

// The program path, start type and display name, as the create and the
// config commands both give them after the service's name.
std::string ServiceValues(const std::string& wrapperPath, const std::string& configurationPath) {
    // Inside the quoted binPath value the service tool reads \" as a quote
    // of the value itself.
    const std::string program = "\\\"" + wrapperPath + "\\\"" + ServiceArguments(configurationPath);
    return std::string(" DisplayName= ") + Quoted(kServiceDisplayName) + " binPath= " + Quoted(program) +
           " start= auto";
}

// What the exit codes the service tool gives back most often mean.
const char* ExitCodeMeaning(std::uint32_t code) {
    switch (code) {
        case 0: return "success";
        case 1: return "the tool reported a failure";
        case 5: return "access denied";
        case 87: return "a parameter is not valid";
        case 1057: return "the account name is not valid";
        case 1060: return "the service does not exist";
        case 1072: return "the service is marked for deletion";
        case kServiceExists: return "the service exists already";
        case 1078: return "the display name is in use by another service";
        case 1639: return "the command line is not valid";
        default: return "an error the setup does not know";
    }
}

bool Succeeded(const ShellExecuteResult& run) { return run.started && run.waited && run.exitCode == 0; }

}  // namespace

std::string SystemToolPath(SystemInfo& system, const std::string& fileName) {
    return GetSystemDir(system) + "\\" + fileName;
}

std::string KillCommand(SystemInfo& system, const std::string& imageName) {
    return Quoted(SystemToolPath(system, "taskkill.exe")) + " /im " + Quoted(imageName) + " /f";
}

std::string ServiceWrapperPath(SystemInfo& system, FileSystem& fs) {
    // The service manager reads the entry as a 64-bit program on 64-bit
    // Windows: the entry names the system folder as it sees it, while this
    // program may have to look through the "Sysnative" alias.
    const std::string systemPath = SystemToolPath(system, kServiceWrapper);
    const std::string seen = system.NativeSystemFolderSeen();
    if (fs.FileExists(seen.empty() ? systemPath : seen + "\\" + kServiceWrapper)) return systemPath;
    const std::string windows = TrimBlanks(system.WindowsDirectory());
    if (!windows.empty() && fs.FileExists(windows + "\\" + kServiceWrapper)) return windows + "\\" + kServiceWrapper;
    // Placed nowhere yet: the service fails to start until the wrapper is
    // placed in the system folder, instead of starting whatever a folder of
    // the PATH holds under that name.
    return systemPath;
}

std::string ServiceProgramText(const std::string& wrapperPath, const std::string& configurationPath) {
    return Quoted(wrapperPath) + ServiceArguments(configurationPath);
}

std::string CreateServiceCommandText(const std::string& wrapperPath, const std::string& configurationPath) {
    return std::string(" SC.EXE CREATE ") + kServiceName + ServiceValues(wrapperPath, configurationPath);
}

std::string ConfigServiceCommandText(const std::string& wrapperPath, const std::string& configurationPath) {
    return std::string(" SC.EXE config ") + kServiceName + ServiceValues(wrapperPath, configurationPath);
}

std::string DescribeServiceCommandText() {
    return std::string(" SC.EXE description ") + kServiceName + " " + Quoted(kServiceDescription);
}

std::string RemoveServiceCommandText() { return std::string(" SC.EXE DELETE ") + kServiceName; }

ShellExecuteResult RunThroughCmdAndWait(Ports& ports, const std::string& commandText) {
    // The interpreter by its full path, working in the system folder, so
    // that the tools the command names are the system's own; /d keeps the
    // user's AutoRun command out of the elevated interpreter.
    const std::string systemDir = GetSystemDir(ports.system);
    return ports.processes.ShellExecuteAndWait(systemDir + "\\cmd.exe", "/d /c" + commandText, WindowStyle::Normal,
                                      systemDir);
}

const char* ServiceStepName(ServiceStep step) {
    switch (step) {
        case ServiceStep::Create: return "create";
        case ServiceStep::Config: return "config";
        case ServiceStep::Describe: return "description";
    }
    return "";
}

std::string ServiceToolAnswer(const ShellExecuteResult& run) {
    if (!run.started) return "could not be started (the command interpreter did not start)";
    if (!run.waited) return "gave back no exit status";
    return "ended with exit code " + std::to_string(run.exitCode) + " (" + ExitCodeMeaning(run.exitCode) + ")";
}

ServiceRegistration InstallService(Ports& ports) {
    ServiceRegistration result;
    const auto fail = [&result](ServiceStep step, const ShellExecuteResult& run) {
        result.ok = false;
        result.failedStep = step;
        result.failedRun = run;
        return result;
    };
    const std::string wrapper = ServiceWrapperPath(ports.system, ports.fs);
    const std::string configuration = ServiceConfigurationPath(ports.system);
    const ShellExecuteResult create = RunThroughCmdAndWait(ports, CreateServiceCommandText(wrapper, configuration));
    if (create.started && create.waited && create.exitCode == kServiceExists) {
        // An earlier installation's entry keeps whatever it was made with
        // (a wrapper without a folder, a start on demand) unless it is set
        // to this installation's values.
        const ShellExecuteResult config = RunThroughCmdAndWait(ports, ConfigServiceCommandText(wrapper, configuration));
        if (!Succeeded(config)) return fail(ServiceStep::Config, config);
    } else if (!Succeeded(create)) {
        return fail(ServiceStep::Create, create);
    }
    // The pause follows the command that made or changed the entry.
    ports.clock.Sleep(kServicePause);
    ports.ui.LetWindowsUpdate();
    const ShellExecuteResult describe = RunThroughCmdAndWait(ports, DescribeServiceCommandText());
    if (!Succeeded(describe)) return fail(ServiceStep::Describe, describe);
    return result;
}

RemoveServiceResult RemoveService(Ports& ports) {
    const ShellExecuteResult run = RunThroughCmdAndWait(ports, RemoveServiceCommandText());
    RemoveServiceResult result;
    if (!run.started) return result;
    if (!run.waited) {
        // Started, but no process came back to wait for: nothing confirms
        // the deletion.
        result.outcome = RemoveServiceOutcome::Unconfirmed;
        return result;
    }
    result.exitCode = run.exitCode;
    if (run.exitCode == 0) {
        result.outcome = RemoveServiceOutcome::Deleted;
    } else if (run.exitCode == kServiceDoesNotExist) {
        result.outcome = RemoveServiceOutcome::NotInstalled;
    } else {
        result.outcome = RemoveServiceOutcome::Failed;
    }
    return result;
}

void StartAndWait(Ports& ports, const std::string& commandLine, WindowStyle style) {
    ports.processes.Start(commandLine, style, "")->Wait();
}

}  // namespace zd
