// Where the product lives: every folder and file name from which the setup
// forms a path, and the names it gives the product's service and shortcuts.
// Paths are formed by plain concatenation, as everywhere (platform/ports.h):
// an install root with a trailing backslash gives a doubled one.
//
// What the program says lives beside this, in product/texts.h; the captions
// and labels of its windows are in app/app.rc.
#pragma once

#include <string>

namespace zd::product {

// ----------------------------------------------------------------------------
// The distribution folder: the folder of the running setup program, with
// its files folder.

inline constexpr char kFilesFolder[] = "files";
inline constexpr char kAgreementFile[] = "EULA.txt";    // the agreement text
inline constexpr char kPrerequisiteFile[] = "setup.exe";  // the prerequisite installer
inline constexpr char kArchiveFile[] = "diDA.GZ";       // the package archive

// <setup source folder>\files\<file>.
inline std::string DistributionFile(const std::string& sourceFolder, const char* file) {
    return sourceFolder + "\\" + kFilesFolder + "\\" + file;
}

// ----------------------------------------------------------------------------
// The installation

// The install root a job window's path box starts with is the machine's
// Program Files folder (system/locations.h); this is its usual path, which
// the virtual-store folder below is named after.
inline constexpr char kDefaultInstallRoot[] = "C:\\Program Files";
// The product folder's name under the install root, and the start menu's
// folder of the product.
inline constexpr char kFolderName[] = "Zedozivu";
// The product's main program and its manual, in the product folder.
inline constexpr char kMainProgram[] = "Zedozivu +.exe";
inline constexpr char kManual[] = "Documentation.pdf";

// <install root>\Zedozivu.
inline std::string ProductFolder(const std::string& installRoot) { return installRoot + "\\" + kFolderName; }
// <install root>\Zedozivu\<file>.
inline std::string ProductFile(const std::string& installRoot, const char* file) {
    return ProductFolder(installRoot) + "\\" + file;
}

// The x86 folder's name at the root of the system drive.
inline constexpr char kX86FolderName[] = "x86";

// The per-user virtual-store copy of the default product folder, under the
// user's local application data: <local>\VirtualStore\Program Files\Zedozivu.
inline std::string VirtualStoreFolder(const std::string& localAppData) {
    // The default product folder without its drive.
    return localAppData + "\\VirtualStore" + ProductFolder(kDefaultInstallRoot).substr(2);
}

// The folder under the Windows folder's Temp in which the prerequisite
// installer is checked and started: this name, a number and a dot.
inline constexpr char kPrerequisiteFolderPrefix[] = "ZedozivuPrerequisite.";

// ----------------------------------------------------------------------------
// Shortcuts: the program link and the manual link in the all-users
// desktop, the start menu's Programs\Zedozivu and the start-up folder.

inline constexpr char kProgramLinkFile[] = "Zedozivu Anti-Malware Suite.lnk";
inline constexpr char kManualLinkFile[] = "Zedozivu Anti-Malware User Manual.lnk";
// The start menu's folders of the links, level by level, and together.
inline constexpr char kProgramsFolder[] = "Programs";
inline constexpr char kMenuFolder[] = "Zedozivu";
inline constexpr char kStartMenuSubfolder[] = "\\Programs\\Zedozivu";

// ----------------------------------------------------------------------------
// The product's Windows service, run by the service wrapper.

inline constexpr char kServiceName[] = "ZedozivuService";
inline constexpr char kServiceDisplayName[] = "Zedozivu Anti-Malware Service";
inline constexpr char kServiceWrapper[] = "srvstart.exe";
// The wrapper's configuration file, in the Windows folder.
inline constexpr char kServiceConfigurationFile[] = "ZedozivuService.ini";
// What the service's command line names after the wrapper's path, given
// the configuration file's path.
inline std::string ServiceArguments(const std::string& configurationPath) {
    return std::string(" ") + kServiceName + " -c " + configurationPath;
}

// ----------------------------------------------------------------------------
// The product's processes that the jobs end, each list in its order.

inline constexpr const char* kImagesEndedByRepair[] = {
    "AcroRd32.exe",        "qvDeletionAgent.exe", "ZedozivuUpdater.exe", "qvMEV.exe",
    "qvOSGuardScan.exe",   "qvSafeWebNav.exe",    kMainProgram,          "Zedozivu Suite.exe",
    "ZedozivuOSGuard.exe", "InfoBox.exe",
};
inline constexpr const char* kImagesEndedByUninstall[] = {
    "ZedozivuOSGuard.exe", "InfoBox.exe",      "qvOSGuardScan.exe", "qvMEV.exe",
    "ZedozivuSrvc.exe",    "qvSafeWebNav.exe", kMainProgram,
};

}  // namespace zd::product
