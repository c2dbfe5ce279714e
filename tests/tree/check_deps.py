#!/usr/bin/env python3
"""The player family's fence as the compiler sees it: reads the dependency log of a Ninja build and
fails, naming the object and the headers, when an object of a product file of the console family's
fenced folders (check_tree.FENCED_FOLDERS, outside the allowed ones) was compiled against a header
of the player family or of its adapters, however it was reached (an include path, a header of
another folder, a generated file).

  check_deps.py <source root> <build folder> [ninja program]
  check_deps.py --self-test       feed a made-up log to the check and make sure it finds what was
                                  planted and nothing else
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_tree  # noqa: E402  (the fenced folders and what counts as test code live there)

PLAYER_FOLDERS = ('playerfamily/', 'playeradapters/')
SHOWN = 3  # headers named per object


def parse_deps(text):
    """[(output, [dependencies])] of `ninja -t deps` output: a record starts with "<output>: #deps ...",
    its dependencies follow indented, one a line."""
    records = []
    for line in text.split('\n'):
        if not line.strip():
            continue
        if not line[0].isspace() and ': #deps' in line:
            records.append((line.split(': #deps', 1)[0], []))
        elif records and line[0].isspace():
            records[-1][1].append(line.strip())
    return records


def relative(path, folder):
    rel = os.path.relpath(path, folder).replace(os.sep, '/')
    return None if rel.startswith('../') else rel


def fenced_owner(root, build, output, source):
    """The product path an object stands for when it is fenced, else None. A generated source (moc,
    resources) stands for the folder of the CMake file that made it."""
    rel = relative(source, root)
    if rel is None or relative(source, build) is not None:
        made_in = relative(output, build) or ''
        if '/CMakeFiles/' not in '/' + made_in:
            return None
        rel = (made_in.split('/CMakeFiles/', 1)[0] if '/CMakeFiles/' in made_in else '') + '/(generated)'
    if check_tree.is_test_code(rel) or not any(rel.startswith(f) for f in check_tree.FENCED_FOLDERS):
        return None
    if any(rel == where or (where.endswith('/') and rel.startswith(where)) for where, _ in check_tree.FENCE_ALLOWED):
        return None
    return rel


def unity_sources(path):
    """The sources a unity batch of CMake (<target>.dir/Unity/unity_<n>_<lang>.<ext>) includes, or None
    for any other source. A batch's dependencies are those of all its sources together, so a source
    allowed past the fence is compiled alone (SKIP_UNITY_BUILD_INCLUSION), never in a fenced batch."""
    if '/Unity/unity_' not in path.replace(os.sep, '/'):
        return None
    try:
        with open(path, encoding='utf-8') as f:
            return [line.split('"')[1] for line in f if line.startswith('#include "')]
    except OSError:
        return None


def player_header(root, build, dep):
    """The dependency's path below the player family's folders (in the tree or generated), or None."""
    for folder in (build, root):  # the build folder may lie inside the tree
        rel = relative(dep, folder)
        if rel is not None and rel.startswith(PLAYER_FOLDERS):
            return rel
    return None


def check(root, build, records):
    """(number of fenced objects read, findings)."""
    checked, findings = 0, []
    for output, deps in records:
        out = os.path.normpath(os.path.join(build, output))
        if not output.endswith('.o') or not deps or not os.path.exists(out):
            continue  # not an object, or one of an earlier build that is gone
        full = [os.path.normpath(os.path.join(build, d)) for d in deps]
        sources = unity_sources(full[0]) or [full[0]]
        owners = [o for o in (fenced_owner(root, build, out, s) for s in sources) if o]
        if not owners:
            continue
        owner = ', '.join(owners)
        checked += 1
        bad = [h for h in (player_header(root, build, d) for d in full) if h]
        if bad:
            findings.append('%s (%s): compiled against %d header(s) of the player family: %s%s' %
                            (owner, output, len(bad), ', '.join(bad[:SHOWN]), ' ...' if len(bad) > SHOWN else ''))
    return checked, findings


def run(root, build, ninja):
    root, build = os.path.abspath(root), os.path.abspath(build)
    if not os.path.exists(os.path.join(build, '.ninja_deps')):
        print('%s has no .ninja_deps: this check reads the dependency log of a Ninja build; build the '
              'libraries with Ninja first' % build)
        return 1
    try:
        text = subprocess.run([ninja, '-C', build, '-t', 'deps'], check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        print('could not read the dependency log with %s: %s' % (ninja, e))
        return 1
    checked, findings = check(root, build, parse_deps(text))
    for f in findings:
        print(f)
    if checked == 0:
        print('no object of %s is in the dependency log: build them before this check' %
              ', '.join(check_tree.FENCED_FOLDERS))
        return 1
    print('compiler fence: %d objects of the fenced folders read, %d compiled against the player family' %
          (checked, len(findings)))
    return 1 if findings else 0


def self_test():
    with tempfile.TemporaryDirectory(prefix='deps-fence-') as root:
        build = os.path.join(root, 'build', 'asan')
        objects = {
            'devices/CMakeFiles/VessamonObjects.dir/src/CWndNvrPC.cpp.o':
                [root + '/devices/src/CWndNvrPC.cpp', root + '/devices/backup/RecordBackupRun.h',
                 root + '/playeradapters/dovrakin/include/dovrakin/RemoteRecordings.h'],
            'devices/CMakeFiles/VessamonObjects.dir/src/CWndNvrBase.cpp.o':
                [root + '/devices/src/CWndNvrBase.cpp', root + '/common/include/common/CSFunc.h'],
            'devices/CMakeFiles/VessamonObjects.dir/backup/CRecBackup.cpp.o':
                [root + '/devices/backup/CRecBackup.cpp', root + '/playeradapters/dovrakin/include/dovrakin/CRPBProc.h'],
            'devices/tests/CMakeFiles/VessamonBackupTests.dir/RecordBackupTest.cpp.o':
                [root + '/devices/tests/RecordBackupTest.cpp', root + '/playerfamily/records/drumlet/include/drumlet/X.h'],
            # A generated export header of the player family, reached from the console.
            'console/CMakeFiles/DudConsoleObjects.dir/src/Main.cpp.o':
                ['../../console/src/Main.cpp', 'playerfamily/playback/corvanel/include/corvanel/CorvanelExport.h'],
            # The moc of the device layer's headers.
            'devices/CMakeFiles/VessamonObjects.dir/VessamonObjects_autogen/mocs_compilation.cpp.o':
                ['devices/VessamonObjects_autogen/mocs_compilation.cpp', root + '/devices/src/Y.h',
                 root + '/playerfamily/shared/sarnoth/include/sarnoth/A.h',
                 root + '/playerfamily/shared/sarnoth/include/sarnoth/B.h',
                 root + '/playerfamily/shared/sarnoth/include/sarnoth/C.h',
                 root + '/playerfamily/shared/sarnoth/include/sarnoth/D.h'],
            'playerfamily/player/CMakeFiles/DudPlayerObjects.dir/src/P.cpp.o':
                [root + '/playerfamily/player/src/P.cpp', root + '/playerfamily/x/include/oskavel/O.h'],
            'emap/CMakeFiles/MarrowinObjects.dir/src/E.cpp.o': [root + '/emap/src/E.cpp', '/usr/include/stdio.h'],
            # Unity batches: the fenced files of one are named, and one of unfenced files is not read.
            'services/CMakeFiles/S.dir/Unity/unity_0_cxx.cxx.o':
                [build + '/services/CMakeFiles/S.dir/Unity/unity_0_cxx.cxx', root + '/services/S1.cpp',
                 root + '/services/S2.cpp', root + '/playerfamily/utility/brasko/include/brasko/Q.h'],
            'playerfamily/CMakeFiles/P.dir/Unity/unity_0_cxx.cxx.o':
                [build + '/playerfamily/CMakeFiles/P.dir/Unity/unity_0_cxx.cxx', root + '/playerfamily/P1.cpp',
                 root + '/playerfamily/x/include/oskavel/O.h'],
        }
        batches = {'services/CMakeFiles/S.dir/Unity/unity_0_cxx.cxx': ['services/S1.cpp', 'services/S2.cpp'],
                   'playerfamily/CMakeFiles/P.dir/Unity/unity_0_cxx.cxx': ['playerfamily/P1.cpp']}
        gone = {'services/CMakeFiles/Gone.dir/G.cpp.o': [root + '/services/G.cpp', root + '/playerfamily/a/b.h']}
        text = ''
        for output, deps in list(objects.items()) + list(gone.items()):
            text += '%s: #deps %d, deps mtime 1 (VALID)\n' % (output, len(deps))
            text += ''.join('    %s\n' % d for d in deps) + '\n'
        for output in objects:
            os.makedirs(os.path.dirname(os.path.join(build, output)), exist_ok=True)
            open(os.path.join(build, output), 'w').close()
        for batch, sources in batches.items():
            with open(os.path.join(build, batch), 'w') as f:
                f.write('/* generated by CMake */\n\n' + ''.join('#include "%s/%s"\n\n' % (root, s) for s in sources))
        checked, findings = check(root, build, parse_deps(text))
        missing_log = run(root, build, 'ninja')
    expected = [('devices/src/CWndNvrPC.cpp', 'dovrakin/RemoteRecordings.h'),
                ('console/src/Main.cpp', 'corvanel/CorvanelExport.h'),
                ('devices/(generated)', '4 header(s)'),
                ('services/S1.cpp, services/S2.cpp', 'brasko/Q.h')]
    failures = ['not caught: %s %s' % e for e in expected if not any(e[0] in f and e[1] in f for f in findings)]
    if len(findings) != len(expected):
        failures.append('%d findings where %d were planted:\n  %s' % (len(findings), len(expected), '\n  '.join(findings)))
    if checked != 6:
        failures.append('%d fenced objects read where 6 were planted' % checked)
    if missing_log != 1:
        failures.append('a build folder without a dependency log passed')
    for f in failures:
        print(f)
    print('compiler fence self-test: %d planted, %d problems' % (len(expected), len(failures)))
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == '--self-test':
        return self_test()
    if len(argv) not in (3, 4):
        print(__doc__)
        return 2
    return run(argv[1], argv[2], argv[3] if len(argv) == 4 else 'ninja')


if __name__ == '__main__':
    sys.exit(main(sys.argv))
