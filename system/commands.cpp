#include "system/commands.h"

#include "platform/text.h"
#include "product/layout.h"
#include "product/texts.h"
#include "system/locations.h"

namespace zd {
namespace {

using product::kServiceArguments;
using product::kServiceDisplayName;
using product::kServiceName;
using product::kServiceWrapper;
using texts::kServiceDescription;

constexpr std::uint32_t kServicePause = 591;          // ms between create and description
constexpr std::uint32_t kServiceDoesNotExist = 1060;  // ERROR_SERVICE_DOES_NOT_EXIST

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

std::string ServiceProgramText(const std::string& wrapperPath) { return Quoted(wrapperPath) + kServiceArguments; }

std::string CreateServiceCommandText(const std::string& wrapperPath) {
    // Inside the quoted binPath value the service tool reads \" as a quote
    // of the value itself.
    const std::string program = "\\\"" + wrapperPath + "\\\"" + kServiceArguments;
    return std::string(" SC.EXE CREATE ") + kServiceName + " DisplayName= " + Quoted(kServiceDisplayName) +
           " binPath= " + Quoted(program) + " start= auto";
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

bool InstallService(Ports& ports) {
    if (!RunThroughCmdAndWait(ports, CreateServiceCommandText(ServiceWrapperPath(ports.system, ports.fs))).started) {
        return false;
    }
    ports.clock.Sleep(kServicePause);
    ports.ui.LetWindowsUpdate();
    return DescribeService(ports);
}

bool DescribeService(Ports& ports) { return RunThroughCmdAndWait(ports, DescribeServiceCommandText()).started; }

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
