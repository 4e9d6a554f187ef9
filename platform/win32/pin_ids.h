// String resources of the program that carry the digests of its
// distribution's files (written by scripts/release.sh; absent in developer
// and demo builds). Shared by app.rc and the Win32 system adapter.
#pragma once

#define ZD_IDS_PIN_ARCHIVE 0x5A01
#define ZD_IDS_PIN_PREREQUISITE 0x5A02
