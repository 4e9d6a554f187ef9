"""The waits of an install, measured under Wine: the service's description
command starts 591 ms (within 50 ms, plus what starting and ending a
process costs under Wine) after its create command has ended,
and the extraction of the main program's file set begins the pause's 2 to 3
seconds after the command that ends the main program has ended; no
bringing the window forward lengthens either.

cmd.exe and taskkill.exe are the recording stand-in (tests/standins), which
notes when the system created its process and when it was about to end;
the first file of the set shows when its extraction began. The figures are
printed.
"""

import os
import sys
import unittest

import flows
from flows import X86_FOLDER
from harness import E2ETestCase

SERVICE_GAP_MS = 591
SERVICE_TOLERANCE_MS = 50
# What the gap measured from outside adds to the program's own pause:
# Wine's ShellExecuteEx up to the creation of the process, and the end of
# the stand-in's process up to the end of the wait. It is printed; on a
# loaded machine it reached 150 ms.
START_AND_END_ALLOWANCE_MS = 250
# The pause ends between 2 and 3 s after the clock was read, plus one poll
# of 100 ms; the first file of the set is written then, which takes some
# milliseconds more.
PAUSE_MIN_MS = 2000
PAUSE_MAX_MS = 3100 + 400


class InstallTimingsTest(E2ETestCase):

    def test_service_gap_and_pause(self):
        s = self.session
        s.wine('cmd.exe', '/c', 'mkdir', X86_FOLDER)  # before cmd.exe is the stand-in
        for tool in ('taskkill', 'cmd'):
            s.put_standin(tool)
        inst = flows.install(s, make_x86=False)

        creates = s.trace('cmd')
        self.assertEqual(len(creates), 2, creates)
        self.assertIn('SC.EXE CREATE ZedozivuService', creates[0])
        self.assertIn('SC.EXE description ZedozivuService', creates[1])
        (create_start, create_end), (describe_start, describe_end) = s.trace_times('cmd')
        gap_ms = (describe_start - create_end) * 1000
        # How long the stand-in runs from its creation to its end: what a
        # process start costs under Wine on this machine.
        lifetimes = ((create_end - create_start) * 1000, (describe_end - describe_start) * 1000)

        kills = s.trace_times('taskkill')
        self.assertEqual(len(kills), 1, kills)
        kill_end = kills[0][1]
        written = [os.stat(os.path.join(s.host_path(inst.product_folder), name)).st_mtime
                   for name in os.listdir(s.host_path(inst.product_folder))]
        after_kill = [t for t in written if t > kill_end]
        self.assertTrue(after_kill, 'no file of the product folder was written after the kill command')
        pause_ms = (min(after_kill) - kill_end) * 1000

        sys.stderr.write('\n    measured under Wine: create end -> describe start %.0f ms; '
                         'kill end -> first file of the product programs %.0f ms; '
                         'a stand-in from its creation to its end %.0f / %.0f ms\n' % ((gap_ms, pause_ms) + lifetimes))
        self.assertGreaterEqual(gap_ms, SERVICE_GAP_MS - SERVICE_TOLERANCE_MS, '%.0f ms' % gap_ms)
        self.assertLessEqual(gap_ms, SERVICE_GAP_MS + SERVICE_TOLERANCE_MS + START_AND_END_ALLOWANCE_MS,
                             '%.0f ms' % gap_ms)
        self.assertGreaterEqual(pause_ms, PAUSE_MIN_MS)
        self.assertLessEqual(pause_ms, PAUSE_MAX_MS)


if __name__ == '__main__':
    unittest.main()
