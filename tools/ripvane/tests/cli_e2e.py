#!/usr/bin/env python3
"""ripvane end to end against virtual drives, natively or under Wine.

    cli_e2e.py --ripvane PROGRAM --checker scripts/check-rip --scenario NAME
               [--wine scripts/wine --register KestrinRipvane.DLL]
               [--cddb-server cddb_test_server --cddb-entries demo.cddb --demo-cue demo.cue]

Each scenario makes a short disc image of its own (noise, so that a sample out of place shows),
a drives file with the faults it needs, runs the program and checks exit codes, output and
files. Under Wine the module is registered first and every path handed over goes through Z:.
"""
import argparse
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SECTOR = 2352
TRACKS = [120, 90, 200]  # sectors of the test disc's audio tracks

# Drive 1 clean but for a read cache and a flaky range, drive 2 with jitter, drive 3 empty,
# drive 4 with sectors that never read, drive 5 a longer generated disc for cancellation.
DRIVES = """\
[drive]
vendor = KESTRIN
product = TEST CD-ROM
disc = test.cue
cache = 64
flaky = 300-303:2
[drive]
product = JITTER CD-ROM
disc = test.cue
jitter = 0.6 40
seed = 5
[drive]
product = EMPTY CD-ROM
disc =
[drive]
product = FAULTY CD-ROM
disc = test.cue
unreadable = 150-152
[drive]
product = LONG CD-ROM
disc = gen:audio 30s noise 7
[drive]
product = MIXED CD-ROM
disc = gen:audio 2s noise 8|session|data mode1 3s
[drive]
product = REMOVED CD-ROM
disc = gen:audio 4s noise 9|audio 4s noise 10|audio 4s noise 11
remove-after = 12 commands
"""


class Failure(Exception):
    pass


def check(condition, message, run=None):
    if not condition:
        if run is not None:
            message += '\n--- exit %s\n--- stdout\n%s--- stderr\n%s' % (run.code, run.out, run.err)
        raise Failure(message)


class Run:
    def __init__(self, code, out, err):
        self.code, self.out, self.err = code, out.replace('\r\n', '\n'), err.replace('\r\n', '\n')


class Host:
    """Runs the program natively or under Wine, from the scenario's folder."""

    def __init__(self, args, work):
        self.args, self.work = args, work
        self.wine = args.wine
        self.env = dict(os.environ)
        self.env['RIPVANE_VIRTUAL_DRIVES'] = self.path(os.path.join(work, 'test.drives'))
        if not self.wine:
            # The native control reads its log setting from this file: with the log on, log
            # calls cost nothing, where with it off each one pauses 10 ms.
            setting = os.path.join(work, 'log-setting')
            with open(setting, 'w') as f:
                f.write('Normal\n')
            self.env['RIPVANE_LOG_SETTING'] = setting
            # cdplayer.ini goes to the scenario's folder, never to the user's own.
            self.env['RIPVANE_PROFILE_DIR'] = work

    def forget_cdplayer_ini(self):
        """Under Wine the control writes cdplayer.ini into the prefix's Windows folder, where
        it would answer later lookups of the same disc by other tests: remove it."""
        if not self.wine:
            return
        root = os.path.dirname(os.path.abspath(self.wine))
        prefix = self.env.get('RIPVANE_WINEPREFIX') or os.path.join(
            os.path.dirname(root), 'build', 'win32', 'wineprefix')
        windows = os.path.join(prefix, 'drive_c', 'windows')
        if os.path.isdir(windows):
            for name in os.listdir(windows):
                if name.lower() == 'cdplayer.ini':
                    os.remove(os.path.join(windows, name))

    def path(self, p):
        return 'Z:' + os.path.abspath(p).replace('/', '\\') if self.wine else p

    def command(self, arguments):
        program = [self.wine, self.args.ripvane] if self.wine else [self.args.ripvane]
        return program + arguments

    def run(self, *arguments, timeout=240, env=None):
        p = subprocess.run(self.command(list(arguments)), cwd=self.work, env=env or self.env,
                           capture_output=True, text=True, errors='replace', timeout=timeout)
        return Run(p.returncode, p.stdout, p.stderr)

    def start(self, *arguments):
        return subprocess.Popen(self.command(list(arguments)), cwd=self.work, env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                errors='replace')


def make_disc(work):
    rng = random.Random(11)
    audio = bytearray()
    index = []
    for length in TRACKS:
        index.append(len(audio) // SECTOR)
        audio += bytes(rng.getrandbits(8) for _ in range(length * SECTOR))
    with open(os.path.join(work, 'test.bin'), 'wb') as f:
        f.write(audio)
    lines = ['FILE "test.bin" BINARY']
    for n, first in enumerate(index, start=1):
        lines += ['  TRACK %02d AUDIO' % n,
                  '    INDEX 01 %02d:%02d:%02d' % (first // 4500, first // 75 % 60, first % 75)]
    with open(os.path.join(work, 'test.cue'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    with open(os.path.join(work, 'test.drives'), 'w') as f:
        f.write(DRIVES)


def checker(args, cue, folder, *more):
    p = subprocess.run([sys.executable, args.checker, cue, folder] + list(more),
                       capture_output=True, text=True)
    return Run(p.returncode, p.stdout, p.stderr)


def summary_rows(out):
    """{track: [audio, file, retries, given up, crc32, verify]} from the summary table."""
    rows = {}
    body = out.split('\ntrack  audio', 1)
    check(len(body) == 2, 'no summary table in:\n' + out)
    for line in body[1].splitlines()[1:]:
        m = re.match(r'\s*(\d+)  (\d\d:\d\d\.\d\d)  (.+?)\s+(\d+)\s+(<=\d+|\d+|-)  ([0-9a-f-]{8})  (.+)$',
                     line)
        if m:
            rows[int(m.group(1))] = list(m.groups()[1:])
    return rows


def wav_is_sound(path):
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 46 or data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        return False
    riff_size, = struct.unpack_from('<I', data, 4)
    data_size, = struct.unpack_from('<I', data, 42)
    return riff_size == len(data) - 8 and data_size == len(data) - 46 and data_size % SECTOR == 0


# ---- scenarios ----

def scenario_commands(args, host):
    r = host.run('drives')
    check(r.code == 0, 'drives failed', r)
    for n, product in enumerate(['TEST', 'JITTER', 'EMPTY', 'FAULTY', 'LONG', 'MIXED', 'REMOVED'],
                                start=1):
        check(re.search(r'^drive %d: KESTRIN , %s CD-ROM .*\[[A-Z]:\]$' % (n, product), r.out, re.M),
              'drive %d is not listed' % n, r)

    r = host.run('info')
    check(r.code == 0, 'info failed', r)
    check('audio tracks: 3\n' in r.out and 'disc type: REDBOOK\n' in r.out, 'info lacks the disc', r)
    first = 0
    for n, length in enumerate(TRACKS, start=1):
        row = '%5d  %12d  %7d  %02d:%02d.%02d  %9d\n' % (n, first, length, length // 4500,
                                                       length // 75 % 60, length % 75, length * 588)
        check(row in r.out, 'info lacks the row ' + row, r)
        first += length
    check(re.search(r'^cdID: \d+\nCDDB disc id: [0-9a-f]{8}', r.out, re.M), 'no disc ids', r)

    # Failures and usage errors: words and exit codes.
    cases = [
        (['info', '-d', '3'], 3, 'ripvane: no disc in drive 3 (its table of contents cannot be read)'),
        (['rip', '-d', '3'], 3, 'ripvane: no disc in drive 3 (its table of contents cannot be read)'),
        (['info', '-d', '9'], 3, 'ripvane: there is no drive 9: 7 drives found'),
        (['cddb', '--source', 'local'], 1, 'ripvane: no CDDB entry found for disc '),
        (['rip', '-t', '7'], 2, 'ripvane: --tracks: track 7 is not on the disc (3 audio tracks)'),
        (['rip', '-t', '2-x'], 2, "ripvane: --tracks: '2-x' is not a track"),
        ([], 2, 'A subcommand is required'),
        (['frobnicate'], 2, 'A subcommand is required'),
        (['rip', '-p', 'fast'], 2, 'fast'),
        (['rip', '--retries', '255'], 2, '255'),
        (['rip', '--on-error', 'ignore'], 2, 'ignore'),
        (['rip', '--format', 'mp3'], 2, 'mp3'),
        (['info', '-d', '0'], 2, 'ripvane: --drive: the drive number is 1 or more'),
    ]
    if host.wine:
        # The parser is the same code on both builds; under Wine, where every start costs
        # seconds, one usage error stands for the rest.
        cases = [c for c in cases if c[1] != 2][:4] + [(['rip', '-p', 'fast'], 2, 'fast')]
    for arguments, code, words in cases:
        r = host.run(*arguments)
        check(r.code == code and words in r.err, '%s: exit %d and "%s" wanted' % (arguments, code, words), r)
    # Files that cannot be made: a folder where the track's file should go, a file where the
    # output folder should be.
    blocked = os.path.join(host.work, 'out-blocked')
    os.makedirs(os.path.join(blocked, '01.wav'))
    with open(os.path.join(host.work, 'not-a-folder'), 'w') as f:
        f.write('x')
    for folder, words in [(blocked, '01.wav (FILEACCESS, -18)'), (
            os.path.join(host.work, 'not-a-folder'), 'ripvane: cannot make the folder')]:
        r = host.run('rip', '-t', '1', '--spin-up', '0', '-o', host.path(folder))
        check(r.code == 6 and words in r.err, 'exit 6 and "%s" wanted' % words, r)

    r = host.run('--help')
    check(r.code == 0 and 'Exit status:' in r.out and '5  cancelled' in r.out, '--help', r)

    r = host.run('eject')
    check(r.code == 0 and r.out == 'drive 1: ejected\n', 'eject', r)


def scenario_golden(args, host):
    cue = os.path.join(host.work, 'test.cue')
    for preset, form in [('secure', 'wav'), ('burst', 'raw'), ('paranoid', 'wav')]:
        out = 'out-%s-%s' % (preset, form)
        r = host.run('rip', '-p', preset, '--spin-up', '0', '--format', form, '-o', host.path(
            os.path.join(host.work, out)), *(['-t', '2'] if preset == 'paranoid' else []))
        check(r.code == 0, '%s %s rip failed' % (preset, form), r)
        c = checker(args, cue, os.path.join(host.work, out), '--format', form,
                    '--frames-per-read', '6' if preset == 'paranoid' else '26',
                    *(['--tracks', '2'] if preset == 'paranoid' else []))
        check(c.code == 0, '%s %s: not exact:\n%s' % (preset, form, c.out), r)
        # Plain progress lines from 0 to 100, and a summary line for every track ripped.
        check(re.search(r'^track 02: 0%, ', r.err, re.M) and
              re.search(r'^track 02: 100%, [0-9.]+x, elapsed \d+:\d\d, left 0:00, retries \d+, '
                        r'last error -$', r.err, re.M), 'no plain progress lines', r)
        check('track 02: ' not in r.out, 'progress among the results', r)
        rows = summary_rows(r.out)
        check(sorted(rows) == ([2] if preset == 'paranoid' else [1, 2, 3]), 'summary rows', r)
        for track, row in rows.items():
            check(row[3] == '0' and row[5] == '-', 'track %d: given up or verified?' % track, r)
    # The flaky range (in track 3) fails its first reads: retries, and still the exact audio.
    out = os.path.join(host.work, 'out-flaky')
    r = host.run('rip', '-t', '3', '-p', 'burst', '--spin-up', '0', '--retries', '3', '-o',
                 host.path(out))
    check(r.code == 0 and int(summary_rows(r.out)[3][2]) >= 1, 'no retries on the flaky range', r)
    c = checker(args, cue, out, '--tracks', '3')
    check(c.code == 0, 'the flaky range spoilt the audio:\n' + c.out, r)

    # The checker itself refuses a file that is off by one byte.
    bad = os.path.join(host.work, 'out-bad')
    shutil.copytree(os.path.join(host.work, 'out-secure-wav'), bad)
    with open(os.path.join(bad, '02.wav'), 'r+b') as f:
        f.seek(46 + 5 * SECTOR + 17)
        byte = f.read(1)
        f.seek(-1, 1)
        f.write(bytes([byte[0] ^ 0x40]))
    c = checker(args, cue, bad)
    check(c.code == 1 and 'track 02: 02.wav: FAILED, differs from the image from sector 5' in c.out,
          'the checker missed a changed byte:\n' + c.out)


def scenario_verify(args, host):
    # A clean drive passes.
    r = host.run('rip', '-t', '1', '-p', 'burst', '--spin-up', '0', '--verify', '-o',
                 host.path(os.path.join(host.work, 'out-clean')))
    check(r.code == 0 and summary_rows(r.out)[1][5] == 'same', 'a clean drive failed', r)
    # The jittery drive delivers each read a little shifted: two plain reads disagree.
    out = os.path.join(host.work, 'out-jitter')
    r = host.run('rip', '-d', '2', '-t', '3', '-p', 'burst', '--spin-up', '0', '--verify', '-o',
                 host.path(out))
    check(r.code == 4, 'a jittery drive passed verification', r)
    check(re.search(r'DIFFERS at sector \d+$', r.out, re.M) and
          'ripvane: track 3: the second read differs from sector' in r.err, 'no mismatch shown', r)
    check(os.listdir(out) == ['03.wav'], 'the second read was left behind: %s' % os.listdir(out))


def scenario_given_up(args, host):
    # Sectors 150-152 of track 2 (which starts at 120) never read.
    cases = [('cut', r'^[12]$'), ('silence', r'^<=[12]$'), ('stop', r'^1$')]
    for action, given_up in cases:
        out = os.path.join(host.work, 'out-' + action)
        r = host.run('rip', '-d', '4', '-t', '2', '-p', 'burst', '--spin-up', '0', '--retries', '1',
                     '--on-error', action, '-o', host.path(out))
        check(r.code == 4, '%s: exit 4 wanted' % action, r)
        row = summary_rows(r.out).get(2)
        check(row is not None and re.match(given_up, row[3]), '%s: given up %s' % (action, row), r)
        check(wav_is_sound(os.path.join(out, '02.wav')), '%s: broken file' % action)
        size = os.path.getsize(os.path.join(out, '02.wav')) - 46
        full = (TRACKS[1] - 26 + 25) // 26 * 26 * SECTOR  # plain blocks up to the stop sector
        check((size == full) == (action == 'silence'), '%s: %d audio bytes' % (action, size), r)


def scenario_cancel(args, host):
    out = os.path.join(host.work, 'out-cancel')
    p = host.start('rip', '-d', '5', '-p', 'burst', '--speed', '1', '--spin-up', '0', '-o',
                   host.path(out))
    seen = ''
    deadline = time.time() + 120
    while time.time() < deadline:
        line = p.stderr.readline()
        if not line:
            break
        seen += line
        if line.startswith('track 01: 10%'):
            # Natively the program's own SIGINT; under Wine the same signal reaches the program
            # as the console's Ctrl-C event.
            p.send_signal(signal.SIGINT)
            break
    results, rest = p.communicate(timeout=120)
    r = Run(p.returncode, results, seen + rest)
    check(r.code == 5, 'Ctrl-C did not cancel the rip', r)
    # The track's last line says where the grab stopped, not the 100 the control reports after.
    last = re.findall(r'^track 01: (\d+)%.*$', r.err, re.M)
    check(last and int(last[-1]) < 100 and r.err.count(', cancelled\n') == 1,
          'the last progress line is not where the grab stopped', r)
    check('ripvane: cancelled' in r.err and summary_rows(r.out)[1][5] == 'cancelled',
          'no word of the cancellation', r)
    wav = os.path.join(out, '01.wav')
    check(wav_is_sound(wav) and 46 < os.path.getsize(wav) < 30 * 75 * SECTOR // 2,
          'the cancelled track left no valid partial file', r)


def scenario_habits(args, host):
    """The small habits: command lines, exit codes and the first line a user reads."""
    cases = [
        (['--version'], 0, 'out', r'ripvane \d+\.\d+\.\d+$'),
        (['info', '-d', '0'], 2, 'err', r'ripvane: --drive: the drive number is 1 or more'),
        (['info', '-d', 'abc'], 2, 'err', r'ripvane: --drive: the drive number is 1 or more'),
        (['rip', '-p', 'fast'], 2, 'err', r'ripvane: --preset: fast'),
        (['rip', '-d', '3'], 3, 'err', r'ripvane: no disc in drive 3'),
        (['rip', '-p', 'SECURE', '--on-error', 'CUT', '--format', 'WAV', '-t', '1', '--spin-up',
          '0', '-q', '-o', 'out-q'], 0, 'err', r'preset secure, on error cut, '),
        (['info', '-d', '6'], 0, 'out', r'drive 6: KESTRIN , MIXED CD-ROM'),
    ]
    for arguments, code, stream, first in cases:
        r = host.run(*arguments)
        text = r.out if stream == 'out' else r.err
        check(r.code == code and re.match(first, text), '%s: exit %d and "%s" first on std%s wanted'
              % (arguments, code, first, stream), r)
        if code != 0:
            check(r.out == '', '%s: results after a failure' % arguments, r)
    # -q: nothing of progress, the results as ever.
    r = host.run('rip', '-t', '1', '--spin-up', '0', '-q', '-o', 'out-q')
    check('track 01' not in r.err and summary_rows(r.out)[1][5] == '-', '-q', r)
    # The data track of the mixed disc is listed, marked as data.
    r = host.run('info', '-d', '6')
    check('audio tracks: 1\ndata tracks: 1' in r.out and re.search(r'^ data +- ', r.out, re.M),
          'no data track in info', r)
    # Without drives, a hint where to look.
    env = dict(host.env)
    del env['RIPVANE_VIRTUAL_DRIVES']
    r = host.run('drives', env=env)
    check(r.code == 3 and 'RIPVANE_VIRTUAL_DRIVES is not set' in r.err, 'no hint without drives', r)


def scenario_removal(args, host):
    """The disc taken out in the middle of track 1: the rip stops there."""
    out = os.path.join(host.work, 'out-removed')
    r = host.run('rip', '-d', '7', '-p', 'burst', '--speed', '1', '--spin-up', '0', '--retries',
                 '1', '-o', host.path(out), timeout=400)
    check(r.code == 3 and 'ripvane: the disc was removed from drive 7: the rip stops' in r.err,
          'the removal was not seen', r)
    check(os.listdir(out) == ['01.wav'] and wav_is_sound(os.path.join(out, '01.wav')),
          'tracks were grabbed from an empty drive: %s' % os.listdir(out), r)


def tmux_screen(host, arguments, keys_when, keys):
    """Runs the program in a terminal of tmux; sends `keys` once `keys_when` shows on the
    screen; the screen at the end, with EXIT=status."""
    socket = 'ripvane-e2e-%d' % os.getpid()
    session = 'rip'
    shell = ' '.join("'%s'" % a for a in host.command(arguments))
    env = ' '.join("%s='%s'" % (k, host.env[k]) for k in (
        'RIPVANE_VIRTUAL_DRIVES', 'RIPVANE_LOG_SETTING', 'RIPVANE_WINEPREFIX') if k in host.env)
    # The shell stays to tell the status, as a user's shell does: Ctrl-C is the program's.
    script = 'trap "" INT; cd %s && env %s %s; echo "EXIT=$?"; sleep 60' % (host.work, env, shell)
    subprocess.run(['tmux', '-L', socket, 'new-session', '-d', '-s', session, '-x', '100', '-y',
                    '30', script], check=True)
    try:
        screen = ''
        sent = keys_when is None
        deadline = time.time() + 240
        while time.time() < deadline and 'EXIT=' not in screen:
            time.sleep(0.2)
            screen = subprocess.run(['tmux', '-L', socket, 'capture-pane', '-p', '-t', session],
                                    capture_output=True, text=True).stdout
            if not sent and re.search(keys_when, screen, re.M):
                for key in keys:
                    subprocess.run(['tmux', '-L', socket, 'send-keys', '-t', session, key])
                sent = True
    finally:
        subprocess.run(['tmux', '-L', socket, 'kill-server'], capture_output=True)
    return screen


def scenario_double_cancel(args, host):
    """Ctrl-C twice in a terminal: the program ends at once, and the WAV under way is valid."""
    screen = tmux_screen(host, ['rip', '-d', '5', '-p', 'burst', '--speed', '1', '--spin-up', '0',
                                '-o', 'out-twice'], r'^track 01 \[#+\.+\]\s+[1-9]\d%', ['C-c', 'C-c'])
    status = re.search(r'EXIT=(\d+)', screen)
    check(status and status.group(1) not in ('0', '5') and '\ntrack  audio' not in screen,
          'the second Ctrl-C did not end the program at once:\n' + screen)
    files = os.listdir(os.path.join(host.work, 'out-twice'))
    wav = os.path.join(host.work, 'out-twice', '01.wav')
    check(files == ['01.wav'] and wav_is_sound(wav) and os.path.getsize(wav) > 46,
          'the WAV under way is not valid (%s):\n%s' % (files, screen))


def scenario_folders(args, host):
    """Folders with names beyond ASCII; on Windows, folders that cannot be, with the reason."""
    for name in ('Überspielt', '日本', os.path.join('José', 'Music')):
        out = os.path.join(host.work, name)
        r = host.run('rip', '-t', '1', '--spin-up', '0', '-q', '-o', host.path(out))
        check(r.code == 0 and os.listdir(out) == ['01.wav'] and wav_is_sound(
            os.path.join(out, '01.wav')), 'no file in %s' % name, r)
    if not host.wine:
        return
    cases = [('Q:\\nodrive\\x', 'there is no drive Q:'), ('a:b', 'there is no drive A:'),
             ('CON', "'CON' is the name of a device on Windows"),
             ('out\\x:y', 'a colon follows only a drive letter'),
             ('trail.', 'ends in a dot or a blank'), ('trail ', 'ends in a dot or a blank')]
    for folder, reason in cases:
        r = host.run('rip', '-t', '1', '--spin-up', '0', '-q', '-o', folder)
        check(r.code == 6 and 'ripvane: cannot make the folder %s: ' % folder in r.err and
              reason in r.err, '%s: "%s" wanted' % (folder, reason), r)


def scenario_terminal(args, host):
    """The progress bar as a terminal shows it, through tmux."""
    socket = 'ripvane-e2e-%d' % os.getpid()
    session = 'rip'
    shell = ' '.join("'%s'" % a for a in host.command(
        ['rip', '-t', '1,2', '-p', 'burst', '--spin-up', '0', '-o', 'out-tty']))
    env = ' '.join("%s='%s'" % (k, host.env[k]) for k in ('RIPVANE_VIRTUAL_DRIVES',
                                                          'RIPVANE_LOG_SETTING') if k in host.env)
    script = 'cd %s && env %s %s; echo "EXIT=$?"; sleep 60' % (host.work, env, shell)
    subprocess.run(['tmux', '-L', socket, 'new-session', '-d', '-s', session, '-x', '100', '-y',
                    '30', script], check=True)
    try:
        screen = ''
        deadline = time.time() + 120
        while time.time() < deadline and 'EXIT=' not in screen:
            time.sleep(0.2)
            screen = subprocess.run(['tmux', '-L', socket, 'capture-pane', '-p', '-t', session],
                                    capture_output=True, text=True).stdout
    finally:
        subprocess.run(['tmux', '-L', socket, 'kill-server'], capture_output=True)
    check('EXIT=0' in screen, 'the rip on a terminal failed:\n' + screen)
    # One bar per track, each left standing at 100%, no plain lines, the summary below.
    for track in (1, 2):
        check(re.search(r'^track %02d \[#{10,40}\] 100%%  [0-9.]+x  \d+:\d\d left 0:00  retries \d+  '
                        r'error -\s*$' % track, screen, re.M), 'no bar for track %d:\n%s' % (track, screen))
    check('track 01: ' not in screen and '\ntrack  audio' in screen, 'plain lines on a terminal:\n' + screen)


def demo_drive(args, host):
    """The demo disc, alone in the drives file."""
    for name in os.listdir(os.path.dirname(args.demo_cue)):
        if name.startswith('demo'):
            shutil.copy(os.path.join(os.path.dirname(args.demo_cue), name), host.work)
    with open(os.path.join(host.work, 'test.drives'), 'w') as f:
        f.write('[drive]\ndisc = demo.cue\n')


class CddbServer:
    """The loopback CDDB server with an entries file and an answer mode, for a `with`."""

    def __init__(self, args, host, entries, mode='normal'):
        self.args, self.host, self.entries, self.mode = args, host, entries, mode

    def __enter__(self):
        port_file = os.path.join(self.host.work, 'port')
        if os.path.exists(port_file):
            os.remove(port_file)
        command = [self.args.cddb_server, '--entries', self.host.path(self.entries), '--port-file',
                   self.host.path(port_file), '--lifetime', '120', '--mode', self.mode]
        self.host.forget_cdplayer_ini()
        self.server = subprocess.Popen(([self.host.wine] if self.host.wine else []) + command,
                                       stdout=subprocess.DEVNULL, env=self.host.env)
        deadline = time.time() + 30
        while not (os.path.exists(port_file) and open(port_file).read().strip()):
            if time.time() >= deadline or self.server.poll() is not None:
                self.__exit__()
                raise Failure('the CDDB server did not start')
            time.sleep(0.1)
        self.port = open(port_file).read().strip()
        return self

    def __exit__(self, *exception):
        self.server.terminate()
        self.server.wait(timeout=30)
        self.host.forget_cdplayer_ini()


def free_port():
    """A loopback port where nothing listens (taken and given back)."""
    import socket
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def scenario_cddb(args, host):
    """The demo disc named from the loopback CDDB server."""
    work = host.work
    demo_drive(args, host)
    with CddbServer(args, host, args.cddb_entries) as server:
        port = server.port
        where = ['--source', 'online', '--server', '127.0.0.1', '--port', port]
        r = host.run('cddb', *where)
        check(r.code == 0 and re.search(r'^artist: \S', r.out, re.M) and
              re.search(r'^track 03: \S', r.out, re.M), 'cddb', r)
        # The entry's DGENRE, with the category it is filed under.
        check('genre:  Test Tones (category misc)\n' in r.out, 'not the entry\'s genre', r)
        titles = re.findall(r'^track (\d\d): (.*)$', r.out, re.M)
        out = os.path.join(work, 'out-cddb')
        r = host.run('rip', '-t', '1,3', '-p', 'burst', '--spin-up', '0', '--cddb', *where, '-o',
                     host.path(out))
        check(r.code == 0, 'rip --cddb', r)
        for number, title in titles:
            if number in ('01', '03'):
                safe = re.sub(r'[<>:"/\\|?*\x00-\x1f]', '_', title).rstrip('. ')
                check(os.path.exists(os.path.join(out, '%s - %s.wav' % (number, safe))),
                      'no file named from "%s" in %s' % (title, os.listdir(out)), r)


def scenario_titles(args, host):
    """Titles as outside input: control sequences escaped on the terminal, Latin-1 and UTF-8 text
    read as what it is, the same readable names on both builds."""
    demo_drive(args, host)
    with open(args.cddb_entries, 'rb') as f:
        entry = f.read()
    for old, new in [(b'DTITLE=Kestrin / Ripvane Demo', b'DTITLE=Evil\x1b]0;owned\x07 / Clear\x1b[2J'),
                     (b'TTITLE0=440 Hz', b'TTITLE0=Ol\xe9'),                   # ISO-8859-1
                     (b'TTITLE1=660 Hz', b'TTITLE1=Bj\xc3\xb6rk'),             # UTF-8
                     (b'TTITLE2=880 Hz', b'TTITLE2=Bell\x07Tab\x9b31m')]:      # C1 CSI, 8-bit
        check(old in entry, 'the demo entry has no ' + old.decode())
        entry = entry.replace(old, new)
    entries = os.path.join(host.work, 'hostile.cddb')
    with open(entries, 'wb') as f:
        f.write(entry)
    with CddbServer(args, host, entries) as server:
        where = ['--source', 'online', '--server', '127.0.0.1', '--port', server.port]
        p = subprocess.run(host.command(['cddb'] + where), cwd=host.work, env=host.env,
                           capture_output=True, timeout=240)
        out = p.stdout.replace(b'\r\n', b'\n')
        check(p.returncode == 0 and not re.search(rb'[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]', out),
              'control characters reach the terminal: %r' % out)
        for line in ['artist: Evil\\x1B]0;owned\\x07', 'album:  Clear\\x1B[2J', 'track 01: Olé',
                     'track 02: Björk', 'track 03: Bell\\x07Tab\\u009B31m']:
            check(('\n' + line + '\n').encode() in b'\n' + out, 'no line %r in %r' % (line, out))
        folder = os.path.join(host.work, 'out-titles')
        r = host.run('rip', '-q', '-p', 'burst', '--spin-up', '0', '--cddb', *where, '-o',
                     host.path(folder))
        check(r.code == 0 and '\x1b' not in r.err, 'rip --cddb', r)
        check(sorted(os.listdir(folder)) == ['01 - Olé.wav', '02 - Björk.wav', '03 - Bell_Tab_31m.wav'],
              'file names: %s' % os.listdir(folder), r)


def scenario_cddb_failures(args, host):
    """A miss, a silent server and no server at all each say what happened."""
    demo_drive(args, host)
    disc = ['--source', 'online', '--server', '127.0.0.1']
    with CddbServer(args, host, args.cddb_entries, 'no-match') as server:
        r = host.run('cddb', *disc, '--port', server.port)
        check(r.code == 1 and 'ripvane: no CDDB entry found for disc 1500ac04' in r.err, 'a miss', r)
    with CddbServer(args, host, args.cddb_entries, 'silent') as server:
        r = host.run('cddb', *disc, '--port', server.port)
        check(r.code == 1 and re.search(r'ripvane: the CDDB server 127\.0\.0\.1:\d+ did not answer '
                                        r'within \d+ ms', r.err), 'a silent server', r)
    port = str(free_port())
    r = host.run('cddb', *disc, '--port', port)
    check(r.code == 1 and 'ripvane: no CDDB lookup: the CDDB server 127.0.0.1:%s takes no connection'
          % port in r.err, 'no server', r)


SCENARIOS = {name[len('scenario_'):]: f for name, f in globals().items()
             if name.startswith('scenario_')}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--ripvane', required=True)
    parser.add_argument('--checker', required=True)
    parser.add_argument('--scenario', required=True, choices=sorted(SCENARIOS))
    parser.add_argument('--wine')
    parser.add_argument('--register')
    parser.add_argument('--cddb-server')
    parser.add_argument('--cddb-entries')
    parser.add_argument('--demo-cue')
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix='ripvane-e2e-')
    try:
        make_disc(work)
        host = Host(args, work)
        if args.wine and args.register:
            p = subprocess.run([args.wine, 'regsvr32', '/s', host.path(args.register)],
                               capture_output=True, text=True)
            check(p.returncode == 0, 'regsvr32 failed: ' + p.stdout + p.stderr)
        SCENARIOS[args.scenario](args, host)
    except Failure as failure:
        print('FAILED: %s: %s' % (args.scenario, failure))
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('passed: %s' % args.scenario)
    return 0


if __name__ == '__main__':
    sys.exit(main())
