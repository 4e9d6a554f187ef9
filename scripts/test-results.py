#!/usr/bin/env python3
"""Counts the results of one test layer for scripts/test.sh.

Prints one line "passed failed skipped".

    test-results.py ctest XMLDIR JUNIT
        XMLDIR holds the GoogleTest XML report of each test binary (one file
        per binary, named after it; GTEST_OUTPUT=xml:XMLDIR/), JUNIT is the
        report of ctest --output-junit. Each GoogleTest case counts once; a
        ctest entry that failed without a failing case of its own (a crash,
        a sanitizer report at exit, a time-out, a binary that did not build)
        counts as one failure more.

    test-results.py unittest LOG
        LOG is the output of python3 -m unittest -v: the cases it ran, less
        the failures, errors, unexpected successes and skips.

Python 3 standard library only.
"""

import glob
import os
import re
import sys
import xml.etree.ElementTree as ET


def _root(path):
    try:
        return ET.parse(path).getroot()
    except (ET.ParseError, OSError):
        return None


def gtest_cases(xmldir):
    """(passed, skipped, {binary: failing cases}) of the GoogleTest reports."""
    passed = skipped = 0
    failing = {}
    for path in glob.glob(os.path.join(xmldir, '*.xml')):
        root = _root(path)
        if root is None:
            continue
        name = os.path.splitext(os.path.basename(path))[0]
        for case in root.iter('testcase'):
            if case.find('failure') is not None or case.find('error') is not None:
                failing[name] = failing.get(name, 0) + 1
            elif case.find('skipped') is not None or case.get('result') == 'skipped' or case.get('status') == 'notrun':
                skipped += 1
            else:
                passed += 1
    return passed, skipped, failing


def ctest_failed_entries(junit):
    """The ctest entries that ctest itself lists as failed: those that ran
    and failed or timed out, and those it could not run (no executable);
    not its own skips (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION) nor
    disabled ones."""
    root = _root(junit)
    if root is None:
        return []
    failed = []
    for case in root.iter('testcase'):
        status = case.get('status')
        skipped = case.find('skipped')
        ctest_skip = skipped is not None and skipped.get('message', '').startswith('SKIP_')
        if status == 'fail' or (status == 'notrun' and not ctest_skip):
            failed.append(case.get('name'))
    return failed


def count_ctest(xmldir, junit):
    passed, skipped, failing = gtest_cases(xmldir)
    failed = sum(failing.values())
    failed += sum(1 for name in ctest_failed_entries(junit) if not failing.get(name))
    return passed, failed, skipped


def count_unittest(log):
    with open(log, errors='replace') as f:
        text = f.read()
    ran = re.findall(r'^Ran (\d+) tests?', text, re.M)
    total = int(ran[-1]) if ran else 0

    def n(key):
        m = re.search(r'^(?:FAILED|OK) \(.*?\b' + key + r'=(\d+)', text, re.M)
        return int(m.group(1)) if m else 0

    failed = n('failures') + n('errors') + n('unexpected successes')
    skipped = n('skipped')
    return max(total - failed - skipped, 0), failed, skipped


def main(argv):
    if len(argv) == 4 and argv[1] == 'ctest':
        counts = count_ctest(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == 'unittest':
        counts = count_unittest(argv[2])
    else:
        sys.stderr.write('usage: test-results.py ctest XMLDIR JUNIT | unittest LOG\n')
        return 2
    print(*counts)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
