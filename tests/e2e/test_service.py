"""The product service's entry after an install, with an sc.exe that answers
as the Windows tool does (tests/standins/sc_standin.c: exit codes such as
1073 for a service that exists, and the config command, neither of which
Wine's own tool has).

    EarlierEntryTest  an entry as an earlier setup made it (the wrapper
                      named without a folder, a start on demand, another
                      description): after the install it reads exactly as
                      on a fresh machine; the tool ran create, config and
                      description, in that order
    ToolDeniesTest    an sc.exe that answers 5 (access denied) to every
                      call: after the success message one message names the
                      service, the command and the answer, then the restart
                      prompt and the restart follow
"""

import os
import unittest

from harness import DIST, E2ETestCase, skip_without_archive
from flows import INSTALLED, INSTALLED_TITLE, RESTART, RESTART_TITLE, SERVICE_KEY, start_install

from test_install import SERVICE  # the entry as an install on a fresh machine leaves it

EARLIER = {
    'DisplayName': 'Zedozivu Anti-Malware Service',
    'ImagePath': 'srvstart.exe ZedozivuService -c C:\\Windows\\ZedozivuService.ini',
    'Start': '0x3',  # on demand
    'Description': 'An earlier version of the service.',
}
NOT_REGISTERED = ("The service ZedozivuService could not be registered: the service control tool's create command "
                  'ended with exit code 5 (access denied).\r\n\r\n'
                  'The protection of Zedozivu Anti-Malware Suite will not start until the service is registered.')
NOT_REGISTERED_TITLE = 'Zedozivu Anti-Malware Setup'


class ServiceCase(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        skip_without_archive(cls)

    def install_until_success(self):
        """The install up to its success message, answered; the pid."""
        s = self.session
        _, pid, _ = start_install(s)
        box = s.wait_message(600, pid=pid)
        self.assertEqual((box.title, box.text), (INSTALLED_TITLE, INSTALLED))
        s.answer(box, 'ok')
        s.wait_gone(box)
        return pid

    def service(self):
        values = self.session.reg_query(SERVICE_KEY)
        return {name: values.get(name) for name in SERVICE}


class EarlierEntryTest(ServiceCase):
    def test_an_earlier_entry_reads_as_on_a_fresh_machine_after_the_install(self):
        s = self.session
        # The earlier setup's entry, made with the system's own tool.
        s.wine('sc.exe', 'create', 'ZedozivuService', 'DisplayName=', EARLIER['DisplayName'], 'binPath=',
               EARLIER['ImagePath'], 'start=', 'demand')
        s.wine('sc.exe', 'description', 'ZedozivuService', EARLIER['Description'])
        self.assertEqual(EARLIER, self.service(), 'the earlier entry')
        s.put_standin('sc', 'zd_sc_standin.exe')

        pid = self.install_until_success()
        box = s.wait_message(120, pid=pid)
        self.assertEqual((box.title, box.text), (RESTART_TITLE, RESTART))
        self.assertEqual(SERVICE, self.service(), 'the entry at the restart prompt')
        s.answer(box, 'ok')
        s.wait_exit(pid, 60)
        self.assertEqual(SERVICE, self.service())
        commands = [line.split()[0].lower() for line in s.trace('sc')]
        self.assertEqual(['create', 'config', 'description'], commands, s.trace('sc'))


class ToolDeniesTest(ServiceCase):
    def test_the_failure_is_said_then_the_restart_prompt_follows(self):
        s = self.session
        s.put_standin('sc', 'zd_sc_standin.exe')
        s.write_file('C:\\zd-trace\\sc.answer', '5')

        pid = self.install_until_success()
        box = s.wait_message(120, pid=pid)
        s.screenshot('service-not-registered', box)
        self.assertEqual((box.title, box.text), (NOT_REGISTERED_TITLE, NOT_REGISTERED))
        self.assertEqual(box.icon, 'warning')
        self.assertEqual([], s.trace('shutdown'), 'no restart before the prompt')
        s.answer(box, 'ok')
        s.wait_gone(box)

        box = s.wait_message(120, pid=pid)
        self.assertEqual((box.title, box.text), (RESTART_TITLE, RESTART))
        s.answer(box, 'ok')
        s.wait_exit(pid, 60)
        s.wait_until(lambda: s.trace('shutdown'), 30, 'the restart tool to run')
        self.assertEqual(['-r -t 0'], s.trace('shutdown'))
        # The tool refused the create; nothing more was asked of it.
        self.assertEqual(1, len(s.trace('sc')), s.trace('sc'))
        self.assertEqual({}, s.reg_query(SERVICE_KEY))


if __name__ == '__main__':
    unittest.main()
