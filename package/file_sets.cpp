/*
 * Keeps three constant tables of file rows and hands out the one that a set code names. A row goes
 * from archive member to written file, then through a rename if it has a final name. Tables, spans
 * and the literals behind their views are static, so a returned pointer stays valid for the whole
 * run and nobody frees it.
 */
#include "package/file_sets.h"

namespace zd {
namespace {

// "qvMEV.exe" is written as "qvMEV.089" and then moved to "qvMEV.exe", while "Alarm.WAV", with
// both other names empty, is written under its stored name and stays there.
constexpr FileSetRow kProductFiles[] = {
    {"Alarm.WAV", "", ""},
    {"qvecse.SIG", "", ""},
    {"qvepse.SIG", "", ""},
    {"About_Zedozivu.txt", "", ""},
    {"MSFLXGRD.OCX", "", ""},
    {"qvMEV.exe", "qvMEV.089", "qvMEV.exe"},
    {"qvjmos.SIG", "", ""},
    {"MDSWM32.OCX", "", ""},
    {"Launchfile.bat", "", ""},
    {"qvuknx.SIG", "", ""},
    {"qvDeletionAgent.exe", "qvDeletionAgent.713", "qvDeletionAgent.exe"},
    {"qvWF.SIG", "", ""},
    {"qvuscx.SIG", "", ""},
    {"SYSINFO.OCX", "", ""},
    {"Documentation.pdf", "", ""},
    {"ZedozivuUpdater.exe", "ZedozivuUpdater.803", "ZedozivuUpdater.exe"},
    {"qvskne.SIG", "", ""},
};

constexpr FileSetRow kProductPrograms[] = {
    {"Zedozivu +.exe", "Zedozivu +.836", "Zedozivu +.exe"},
    {"qvidnr.SIG", "", ""},
    {"SYSINFO.OCX", "", ""},
    {"InfoBox.exe", "InfoBox.584", "InfoBox.exe"},
    {"qvvmos.SIG", "", ""},
    {"RICHTX32.OCX", "", ""},
    {"qvSafeWebNav.exe", "qvSafeWebNav.038", "qvSafeWebNav.exe"},
    {"qvsknx.SIG", "", ""},
    {"qvvwie.SIG", "", ""},
    {"qvOSGuardScan.exe", "qvOSGuardScan.721", "qvOSGuardScan.exe"},
    {"ZedozivuOSGuard.exe", "ZedozivuOSGuard.154", "ZedozivuOSGuard.exe"},
    {"Zedozivu Suite.exe", "Zedozivu Suite.493", "Zedozivu Suite.exe"},
    {"zedozivushell.exe", "zedozivushell.301", "zedozivushell.exe"},
    {"ZedozivuSrvc.exe", "ZedozivuSrvc.489", "ZedozivuSrvc.exe"},
};

constexpr FileSetRow kX86Files[] = {
    {"00B.qvm", "", ""}, {"00E.qvm", "", ""}, {"00F.qvm", "", ""}, {"00G.qvm", "", ""},
    {"00H.qvm", "", ""}, {"00I.qvm", "", ""}, {"00J.qvm", "", ""},
};

// Named spans of static lifetime, because FileSetRows returns their addresses; a span built inside
// the function would be gone when it returns.
constexpr std::span<const FileSetRow> kProductFilesSet(kProductFiles);
constexpr std::span<const FileSetRow> kProductProgramsSet(kProductPrograms);
constexpr std::span<const FileSetRow> kX86FilesSet(kX86Files);

}  // namespace

// An unknown code gives nullptr rather than an empty set, so a caller must test the pointer before
// it walks the rows.
const std::span<const FileSetRow>* FileSetRows(std::int16_t setCode) {
    if (setCode == kSetProductFiles) return &kProductFilesSet;
    if (setCode == kSetProductPrograms) return &kProductProgramsSet;
    if (setCode == kSetX86Files) return &kX86FilesSet;
    return nullptr;
}

}  // namespace zd
