// Resource identifiers of the setup program's windows and controls, each
// named for what the control is. A control that several windows have (the
// path box, its Browse button, the Close button) has one id in all of
// them. The end-to-end tests read this file to find controls, by the name
// after IDC_.
//
// The comment after a control's id gives its name on the forms the
// program was first written as (prefixes cmd: button, txt: text box, lbl:
// label, chk: check box, fra: frame), so that a reader who knows a control
// by that name finds it here (a form's LabelN or FrameN is its own).
#pragma once

#define IDI_APP 1

#define IDD_Welcome 101
#define IDD_FolderBrowser 102
#define IDD_Wizard 103
#define IDD_Repair 104
#define IDD_Uninstall 105

// The welcome dialog (also Close, its Quit button)
#define IDC_ProductName 1001        // Label1
#define IDC_Tagline 1002            // Label2
#define IDC_UpperNotice 1003        // Label3
#define IDC_LowerNotice 1004        // Label4
#define IDC_ButtonFrame 1005        // Frame1
#define IDC_Setup 1006              // cmdSetup
#define IDC_Repair 1007             // cmdRepair (the welcome dialog's and the repair window's)
#define IDC_Uninstall 1008          // cmdUninstall (the welcome dialog's and the uninstall window's)

// The folder browser
#define IDC_DriveList 1010          // Drive1
#define IDC_FolderList 1011         // Dir1
#define IDC_BrowserOk 1012          // cmdOK
#define IDC_BrowserCancel 1013      // cmdCancel

// The setup wizard: one id range per page, and every control of the wizard
// in one of them (tests/app/wizard_pages_test.cpp). The wizard shows a page
// as the controls whose ids lie in its range.
#define IDC_AgreementPageFirst 1100
#define IDC_AgreementPageLast 1199
#define IDC_OptionsPageFirst 1200
#define IDC_OptionsPageLast 1299

// The agreement page. Its path box, Browse and Close buttons are those of
// the repair and uninstall windows too, and Close is the welcome dialog's
// Quit. Close and the options page's OptionsClose both close the wizard:
// each page has its own, in its own range.
#define IDC_AgreementFrame 1100     // fraIntro
#define IDC_AgreementText 1101      // txtInfo
#define IDC_AgreementHint 1102      // lblInfo
#define IDC_Browse 1103             // cmdChangePath
#define IDC_PathBox 1104            // txtPath, the install-root box
#define IDC_BackToWelcome 1105      // cmdBack2Welcome
#define IDC_Next 1106               // cmdNext
#define IDC_Close 1107              // cmdQuit (Quit on the welcome dialog, Close elsewhere)

// The options page; the path display shows the install root on its top line.
#define IDC_PathCaption 1200        // Label8
#define IDC_PathDisplay 1201        // Label3
#define IDC_OptionsFrame 1202       // fraInstall
#define IDC_DesktopShortcut 1203    // chkShortDesk
#define IDC_StartMenuShortcut 1204  // chkShortStartMenu
#define IDC_LaunchAfterBoot 1205    // chkBootStart
#define IDC_AgreementAccepted 1206  // chkRead
#define IDC_BackToAgreement 1207    // cmdBack
#define IDC_Finish 1208             // cmdInstall
#define IDC_OptionsClose 1209       // Command1, the options page's Close
#define IDC_InstallNotice 1210      // lblInstallNotice

// The repair and uninstall windows (also PathBox, Browse, Repair,
// Uninstall, Close)
#define IDC_RepairNotice 1031       // lblRepairNotice
#define IDC_PathFrame 1032          // Frame1
