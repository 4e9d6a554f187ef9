// Resource identifiers of the setup program's windows and controls.
// One number per control name, shared by every window that has a control
// of that name. The test driver reads this file to find controls.
#pragma once

#define IDI_APP 1

#define IDD_dlgWelcome 101
#define IDD_dlgPC 102
#define IDD_frmSetUp 103
#define IDD_frmRepair 104
#define IDD_frmUninstall 105

// dlgWelcome
#define IDC_Label1 1001
#define IDC_Label2 1002
#define IDC_Label3 1003
#define IDC_Label4 1004
#define IDC_Frame1 1005
#define IDC_cmdSetup 1006
#define IDC_cmdRepair 1007
#define IDC_cmdUninstall 1008
#define IDC_cmdQuit 1009

// dlgPC
#define IDC_Drive1 1010
#define IDC_Dir1 1011
#define IDC_cmdOK 1012
#define IDC_cmdCancel 1013

// frmSetUp (also Label3, cmdQuit)
#define IDC_fraIntro 1014
#define IDC_txtInfo 1015
#define IDC_lblInfo 1016
#define IDC_cmdChangePath 1017
#define IDC_txtPath 1018
#define IDC_cmdBack2Welcome 1019
#define IDC_cmdNext 1020
#define IDC_fraInstall 1021
#define IDC_Label8 1022
#define IDC_chkShortDesk 1023
#define IDC_chkShortStartMenu 1024
#define IDC_chkBootStart 1025
#define IDC_chkRead 1026
#define IDC_cmdBack 1027
#define IDC_cmdInstall 1028
#define IDC_Command1 1029
#define IDC_lblInstallNotice 1030

// frmRepair, frmUninstall (also Frame1, txtPath, cmdChangePath, cmdRepair,
// cmdUninstall, cmdQuit)
#define IDC_lblRepairNotice 1031
