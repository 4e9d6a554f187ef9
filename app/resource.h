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

// The welcome dialog
#define IDC_ProductName 1001
#define IDC_Tagline 1002
#define IDC_UpperNotice 1003
#define IDC_LowerNotice 1004
#define IDC_ButtonFrame 1005
#define IDC_cmdSetup 1006
#define IDC_cmdRepair 1007
#define IDC_cmdUninstall 1008
#define IDC_cmdQuit 1009

// The folder browser
#define IDC_DriveList 1010
#define IDC_FolderList 1011
#define IDC_cmdOK 1012
#define IDC_cmdCancel 1013

// The setup wizard (also cmdQuit)
#define IDC_fraIntro 1014
#define IDC_txtInfo 1015
#define IDC_lblInfo 1016
#define IDC_cmdChangePath 1017
#define IDC_txtPath 1018
#define IDC_cmdBack2Welcome 1019
#define IDC_cmdNext 1020
#define IDC_fraInstall 1021
#define IDC_PathCaption 1022
#define IDC_chkShortDesk 1023
#define IDC_chkShortStartMenu 1024
#define IDC_chkBootStart 1025
#define IDC_chkRead 1026
#define IDC_cmdBack 1027
#define IDC_cmdInstall 1028
#define IDC_OptionsClose 1029
#define IDC_lblInstallNotice 1030

// The repair and uninstall windows (also txtPath, cmdChangePath, cmdRepair,
// cmdUninstall, cmdQuit)
#define IDC_lblRepairNotice 1031
#define IDC_PathFrame 1032

// The options page's path display: the install root on the top line.
#define IDC_PathDisplay 1033
