// Resource identifiers of the setup program's windows and controls, each
// named for what the control is. A control that several windows have (the
// path box, its Browse button, the Close button) has one id in all of
// them. The end-to-end tests read this file to find controls.
#pragma once

#define IDI_APP 1

#define IDD_Welcome 101
#define IDD_FolderBrowser 102
#define IDD_Wizard 103
#define IDD_Repair 104
#define IDD_Uninstall 105

// The welcome dialog (also cmdQuit)
#define IDC_ProductName 1001
#define IDC_Tagline 1002
#define IDC_UpperNotice 1003
#define IDC_LowerNotice 1004
#define IDC_ButtonFrame 1005
#define IDC_cmdSetup 1006
#define IDC_cmdRepair 1007
#define IDC_cmdUninstall 1008

// The folder browser
#define IDC_DriveList 1010
#define IDC_FolderList 1011
#define IDC_cmdOK 1012
#define IDC_cmdCancel 1013

// The setup wizard: one id range per page, and every control of the wizard
// in one of them (tests/app/wizard_pages_test.cpp). The wizard shows a page
// as the controls whose ids lie in its range.
#define IDC_AgreementPageFirst 1100
#define IDC_AgreementPageLast 1199
#define IDC_OptionsPageFirst 1200
#define IDC_OptionsPageLast 1299

// The agreement page. Its path box, Browse and Close buttons are those of
// the repair and uninstall windows too, and Close is the welcome dialog's
// Quit.
#define IDC_fraIntro 1100
#define IDC_txtInfo 1101
#define IDC_lblInfo 1102
#define IDC_cmdChangePath 1103
#define IDC_txtPath 1104
#define IDC_cmdBack2Welcome 1105
#define IDC_cmdNext 1106
#define IDC_cmdQuit 1107

// The options page; the path display shows the install root on its top line.
#define IDC_PathCaption 1200
#define IDC_PathDisplay 1201
#define IDC_fraInstall 1202
#define IDC_chkShortDesk 1203
#define IDC_chkShortStartMenu 1204
#define IDC_chkBootStart 1205
#define IDC_chkRead 1206
#define IDC_cmdBack 1207
#define IDC_cmdInstall 1208
#define IDC_OptionsClose 1209
#define IDC_lblInstallNotice 1210

// The repair and uninstall windows (also txtPath, cmdChangePath, cmdRepair,
// cmdUninstall, cmdQuit)
#define IDC_lblRepairNotice 1031
#define IDC_PathFrame 1032
