#!/usr/bin/env python3
"""ripvane end to end against virtual drives, natively or under Wine.

    cli_e2e.py --ripvane PROGRAM --checker scripts/check-rip --scenario NAME
               [--wine scripts/wine --register KestrinRipvane.DLL]
               [--cddb-server cddb_test_server --cddb-entries demo.cddb --demo-cue demo.cue]
               [--ar-server accuraterip_test_server --ar-entry scripts/accuraterip-entry]

Each scenario makes a short disc image of its own (noise, so that a sample out of place shows),
a drives file with the faults it needs, runs the program and checks exit codes, output and
files. Under Wine the module is registered first and every path handed over goes through Z:.
No rip reaches past loopback: one without an AccurateRip server of the test's gets
--no-accuraterip.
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
# drive 4 with sectors that never read, drive 5 a longer generated disc for cancellation,
# drive 6 a mixed disc, drive 7 one that is taken out mid-rip, drive 8 with sectors (in tracks 2
# and 3) whose first read is wrong without an error.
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
[drive]
product = GARBLED CD-ROM
disc = test.cue
garbled = 150-151:1, 310-311:1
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
        if arguments[:1] == ['rip'] and '--ar-server' not in arguments:
            arguments = arguments + ['--no-accuraterip']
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


def audio_files(folder):
    """The files of a folder but for the rip's log and CUE sheet."""
    return sorted(n for n in os.listdir(folder) if not n.endswith(('.log', '.cue')))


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
    for n, product in enumerate(['TEST', 'JITTER', 'EMPTY', 'FAULTY', 'LONG', 'MIXED', 'REMOVED',
                                 'GARBLED'], start=1):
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
        (['info', '-d', '9'], 3, 'ripvane: there is no drive 9: 8 drives found'),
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
        c = checker(args, cue, os.path.join(host.work, out), '--format', form, '--whole',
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
    c = checker(args, cue, out, '--tracks', '3', '--whole')
    check(c.code == 0, 'the flaky range spoilt the audio:\n' + c.out, r)
    # --classic keeps the grab of whole blocks: the last partial block stays out.
    out = os.path.join(host.work, 'out-classic')
    r = host.run('rip', '-t', '2', '-p', 'burst', '--spin-up', '0', '--classic', '-o', host.path(out))
    check(r.code == 0, 'a classic rip failed', r)
    size = os.path.getsize(os.path.join(out, '02.wav')) - 46
    check(size < TRACKS[1] * SECTOR, 'a classic rip read the whole track', r)
    c = checker(args, cue, out, '--tracks', '2')
    check(c.code == 0, 'a classic rip is not exact:\n' + c.out, r)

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
    check(audio_files(os.path.join(host.work, 'out-clean')) == ['01.wav'],
          'a second read was left behind without --keep-copy', r)
    # --keep-copy leaves the verification read beside the track, the same audio on a clean drive.
    out = os.path.join(host.work, 'out-copy')
    r = host.run('rip', '-t', '1', '-p', 'burst', '--spin-up', '0', '--verify', '--keep-copy',
                 '-o', host.path(out))
    check(r.code == 0 and summary_rows(r.out)[1][5] == 'same', 'a clean drive failed with --keep-copy', r)
    check(audio_files(out) == ['01.copy.wav', '01.wav'], 'no copy kept: %s' % os.listdir(out), r)
    kept, copy = (os.path.join(out, n) for n in ('01.wav', '01.copy.wav'))
    check(wav_is_sound(kept) and wav_is_sound(copy), 'the copy is no sound WAV file', r)
    with open(kept, 'rb') as a, open(copy, 'rb') as b:
        check(a.read()[46:] == b.read()[46:], 'the copy\'s audio differs from the track\'s', r)
    # The jittery drive delivers each read a little shifted: two plain reads disagree.
    out = os.path.join(host.work, 'out-jitter')
    r = host.run('rip', '-d', '2', '-t', '3', '-p', 'burst', '--spin-up', '0', '--verify', '-o',
                 host.path(out))
    check(r.code == 4, 'a jittery drive passed verification', r)
    check(re.search(r' DIFFERS$', r.out, re.M) and
          re.search(r'ripvane: track 3: \d+ reads and no two CRC32s agree', r.err), 'no mismatch shown', r)
    check(sorted(n for n in os.listdir(out) if not n.startswith('disc ')) == ['03.wav'],
          'a second read was left behind: %s' % os.listdir(out))
    # A drive whose first read of a few sectors is wrong, with good status: the two reads
    # differ; with no further read allowed that is the end, with one more the later two agree
    # and their data is kept.
    cue = os.path.join(host.work, 'test.cue')
    out = os.path.join(host.work, 'out-garbled-0')
    r = host.run('rip', '-d', '8', '-t', '2', '-p', 'burst', '--spin-up', '0', '--verify',
                 '--retries-verify', '0', '-o', host.path(out))
    check(r.code == 4 and summary_rows(r.out)[2][5] == 'DIFFERS', 'a misreading drive passed', r)
    out = os.path.join(host.work, 'out-garbled-1')
    r = host.run('rip', '-d', '8', '-t', '2', '-p', 'burst', '--spin-up', '0', '--verify',
                 '--retries-verify', '1', '-o', host.path(out))
    check(r.code == 0 and summary_rows(r.out)[2][5] == 'same after 3 reads', 'no third read', r)
    c = checker(args, cue, out, '--tracks', '2', '--whole')
    check(c.code == 0, 'the agreeing reads are not the ones kept:\n' + c.out, r)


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
        full = TRACKS[1] * SECTOR  # a whole-track grab reads to the track's end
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
        # A rip says first what it reads the disc with: the read offset (and the disc's ids),
        # then the settings.
        (['rip', '-p', 'SECURE', '--on-error', 'CUT', '--format', 'WAV', '-t', '1', '--spin-up',
          '0', '-q', '-o', 'out-q'], 0, 'err',
         r'read offset \+0 samples \(none saved for this drive\)\n(.*\n)*preset secure, on error cut, '),
        (['info', '-d', '6'], 0, 'out', r'drive 6: KESTRIN , MIXED CD-ROM'),
    ]
    for arguments, code, stream, first in cases:
        r = host.run(*arguments)
        text = r.out if stream == 'out' else r.err
        check(r.code == code and re.match(first, text), '%s: exit %d and "%s" first on std%s wanted'
              % (arguments, code, first, stream), r)
        if code != 0:
            check(r.out == '', '%s: results after a failure' % arguments, r)
    # -q: nothing of progress, the results as ever (without -p a disc the database cannot
    # confirm is read with test and copy).
    r = host.run('rip', '-t', '1', '--spin-up', '0', '-q', '-o', 'out-q')
    check('track 01' not in r.err and 'verify 01' not in r.err and summary_rows(r.out)[1][5] == 'same',
          '-q', r)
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
    check(audio_files(out) == ['01.wav'] and wav_is_sound(os.path.join(out, '01.wav')),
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
        check(r.code == 0 and audio_files(out) == ['01.wav'] and wav_is_sound(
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
        check(audio_files(folder) == ['01 - Olé.wav', '02 - Björk.wav', '03 - Bell_Tab_31m.wav'],
              'file names: %s' % os.listdir(folder), r)
        # The log and the CUE sheet are named from the artist and album, made safe the same way.
        check(all('\x1b' not in n for n in os.listdir(folder)) and len(os.listdir(folder)) == 5,
              'the log and CUE sheet names: %s' % os.listdir(folder), r)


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


class AccurateRipServer:
    """The loopback AccurateRip server of the build over a folder of entries that the entry
    script made from disc images (the control's sums are checked against the script's)."""

    def __init__(self, args, host, cues):
        self.folder = os.path.join(host.work, 'accuraterip')
        for cue in cues:
            p = subprocess.run([sys.executable, args.ar_entry, cue, self.folder],
                               capture_output=True, text=True)
            check(p.returncode == 0, 'the entry script failed: ' + p.stdout + p.stderr)
        port_file = os.path.join(host.work, 'ar-port')
        command = [args.ar_server, '--folder', host.path(self.folder), '--port-file',
                   host.path(port_file), '--lifetime', '600']
        self.process = subprocess.Popen(([host.wine] if host.wine else []) + command,
                                        stdout=subprocess.DEVNULL, env=host.env)
        deadline = time.time() + 30
        while not (os.path.exists(port_file) and open(port_file).read().strip()):
            if time.time() > deadline or self.process.poll() is not None:
                self.stop()
                raise Failure('the AccurateRip server did not start')
            time.sleep(0.1)
        self.options = ['--ar-server', '127.0.0.1', '--ar-port', open(port_file).read().strip()]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=30)


def accurate_lines(out):
    """{track: line} of the AccurateRip lines after the summary."""
    return {int(m.group(1)): m.group(2) for m in re.finditer(r'^track (\d\d): (.+)$', out, re.M)
            if 'ripped' in m.group(2) or 'accurate' in m.group(2) or 'database' in m.group(2)}


def read_log(folder):
    """{track: {key: value}} and the head lines of the rip log in folder."""
    names = [n for n in os.listdir(folder) if n.endswith('.log')]
    check(len(names) == 1, 'no single rip log in %s' % os.listdir(folder))
    with open(os.path.join(folder, names[0]), encoding='utf-8') as f:
        text = f.read()
    head, tracks, current = {}, {}, None
    for line in text.splitlines():
        m = re.match(r'^track (\d\d)$', line)
        if m:
            current = tracks.setdefault(int(m.group(1)), {})
            continue
        m = re.match(r'^\s*([^:]+): (.*)$', line)
        if m:
            (current if current is not None and line.startswith('  ') else head)[m.group(1)] = m.group(2)
    return head, tracks


def cue_files(folder):
    """[(track, file)] of the CUE sheet in folder."""
    names = [n for n in os.listdir(folder) if n.endswith('.cue')]
    check(len(names) == 1, 'no single CUE sheet in %s' % os.listdir(folder))
    with open(os.path.join(folder, names[0]), encoding='utf-8') as f:
        text = f.read()
    files = re.findall(r'^FILE "([^"]+)" WAVE\n  TRACK (\d\d) AUDIO\n', text, re.M)
    check('INDEX 01 00:00:00' in text and text.startswith('REM DISCID '), 'a CUE sheet unlike ours:\n' + text)
    return [(int(t), f) for f, t in files], os.path.join(folder, names[0])


def scenario_accurate(args, host):
    """Accurate mode against the loopback database: one BURST pass for a clean drive; a drive
    whose first reads of a few sectors are wrong sends just the tracks those touch to SECURE.
    Then verify, over the files as they are and with one sample changed."""
    cue = os.path.join(host.work, 'test.cue')
    server = AccurateRipServer(args, host, [cue])
    try:
        out = os.path.join(host.work, 'out-clean')
        r = host.run('rip', '--spin-up', '0', *server.options, '-o', host.path(out))
        check(r.code == 0 and 'again with' not in r.err, 'a clean drive took more than a pass', r)
        lines = accurate_lines(r.out)
        for track in (1, 2, 3):
            check(re.match(r'accurately ripped \(confidence 12, v1\), pass 1 \(burst\)$',
                           lines.get(track, '')), 'track %d: %s' % (track, lines.get(track)), r)
        c = checker(args, cue, out, '--whole')
        check(c.code == 0, 'an accurate rip is not exact:\n' + c.out, r)
        head, tracks = read_log(out)
        check(head.get('whole tracks') == 'yes' and head.get('read offset', '').startswith('0 samples') and
              re.match(r'003-[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}$', head.get('AccurateRip disc id', '')),
              'the log head: %s' % head, r)
        rows = summary_rows(r.out)
        for track in (1, 2, 3):
            t = tracks.get(track, {})
            check(t.get('AccurateRip', '').startswith('accurately ripped') and
                  t.get('CRC32 copy', '').lower() == rows[track][4] and
                  t.get('length', '').startswith(rows[track][0]),
                  'the log of track %d: %s' % (track, t), r)
        files, sheet = cue_files(out)
        check(files == [(1, '01.wav'), (2, '02.wav'), (3, '03.wav')], 'the CUE sheet: %s' % files)

        out = os.path.join(host.work, 'out-garbled')
        r = host.run('rip', '-d', '8', '--spin-up', '0', *server.options, '-o', host.path(out))
        check(r.code == 0, 'a misreading drive did not end accurate', r)
        lines = accurate_lines(r.out)
        check(lines.get(1, '').endswith('pass 1 (burst)') and 'track 01: not accurate' not in r.err,
              'track 1 should be done in pass 1: %s' % lines.get(1), r)
        for track in (2, 3):
            check(re.search(r'^track %02d: not accurate \(database has 2 entries\): again with secure$' % track,
                            r.err, re.M), 'track %d did not go to a second pass' % track, r)
            check(re.match(r'accurately ripped .*, pass 2 \(secure\)$', lines.get(track, '')),
                  'track %d: %s' % (track, lines.get(track)), r)
        check(r.err.count('again with') == 2, 'more tracks than the misread ones went again', r)
        c = checker(args, cue, out, '--whole')
        check(c.code == 0, 'the second pass is not exact:\n' + c.out, r)
        _, tracks = read_log(out)
        check(tracks[2].get('pass') == '2 (secure)' and tracks[1].get('pass') == '1 (burst)',
              'the log does not say which pass: %s' % tracks)

        # verify: the sheet the clean rip wrote, then a copy with one sample of track 2 changed.
        r = host.run('verify', host.path(sheet), *server.options)
        check(r.code == 0 and r.out.count(': accurately ripped (confidence') == 3, 'verify of a rip', r)
        changed = os.path.join(host.work, 'out-changed')
        shutil.copytree(os.path.join(host.work, 'out-clean'), changed)
        with open(os.path.join(changed, '02.wav'), 'r+b') as f:
            f.seek(46 + 40 * SECTOR + 4 * 100)
            sample = f.read(2)
            f.seek(-2, 1)
            f.write(bytes([sample[0] ^ 1, sample[1]]))
        _, sheet = cue_files(changed)
        r = host.run('verify', host.path(sheet), *server.options)
        check(r.code == 4 and re.search(r'^track 02: 02.wav: .*: not accurate \(database has 2 entries\)$',
                                        r.out, re.M) and r.out.count('accurately ripped (confidence') == 2,
              'verify missed a changed sample', r)
        # The WAV files alone, with their lengths for the disc's layout.
        r = host.run('verify', *[host.path(os.path.join(host.work, 'out-clean', '%02d.wav' % t)) for t in (1, 2, 3)],
                     *server.options)
        check(r.code == 0 and r.out.count('accurately ripped (confidence') == 3, 'verify of WAV files', r)
        # --require-accurate: a disc the database lacks fails the rip, which still writes its files.
        r = host.run('rip', '-d', '5', '--spin-up', '0', '--speed', '64', '--require-accurate',
                     *server.options, '-o', host.path(os.path.join(host.work, 'out-unknown')))
        check(r.code == 4 and 'AccurateRip: the disc is not in the database' in r.err and
              'so secure with test and copy' in r.err and 'not in the database' in accurate_lines(r.out).get(1, ''),
              'a disc the database lacks', r)
    finally:
        server.stop()


OFFSET_TRACKS = [520, 480, 500]  # sectors: each holds sector 450 and the search's margin


def make_offset_disc(work):
    rng = random.Random(23)
    with open(os.path.join(work, 'offset.bin'), 'wb') as f:
        f.write(rng.randbytes(sum(OFFSET_TRACKS) * SECTOR))
    lines, first = ['FILE "offset.bin" BINARY'], 0
    for n, length in enumerate(OFFSET_TRACKS, start=1):
        lines += ['  TRACK %02d AUDIO' % n,
                  '    INDEX 01 %02d:%02d:%02d' % (first // 4500, first // 75 % 60, first % 75)]
        first += length
    with open(os.path.join(work, 'offset.cue'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    # Drive 1 the short test disc, drives 2 to 4 the offset disc in drives that read early or late.
    with open(os.path.join(work, 'test.drives'), 'w') as f:
        f.write('[drive]\nproduct = TEST CD-ROM\ndisc = test.cue\n')
        for offset in (6, 667, -589):
            f.write('[drive]\nproduct = OFFSET %+d\ndisc = offset.cue\nread-offset = %d\n' % (offset, offset))
    return os.path.join(work, 'offset.cue')


def scenario_offset(args, host):
    """`offset` finds the read offsets of drives that read early or late, saves one, and a rip
    of that drive corrects it unasked; a disc whose tracks are too short is refused in words."""
    cue = make_offset_disc(host.work)
    server = AccurateRipServer(args, host, [cue, os.path.join(host.work, 'test.cue')])
    try:
        for drive, offset in ((2, 6), (3, 667), (4, -589)):
            r = host.run('offset', '-d', str(drive), *server.options)
            check(r.code == 0 and ('\nread offset: %+d samples (tracks 1, 2, 3 agree; confidence 12, 12, 12)\n'
                                   % offset) in '\n' + r.out,
                  'drive %d: offset %+d not found' % (drive, offset), r)
        r = host.run('offset', '-d', '3', '--save', *server.options)
        check(r.code == 0 and 'saved for KESTRIN OFFSET +667' in r.out, 'offset --save', r)
        out = os.path.join(host.work, 'out-saved')
        r = host.run('rip', '-d', '3', '--spin-up', '0', *server.options, '-o', host.path(out))
        check(r.code == 0 and 'read offset +667 samples (saved for this drive)' in r.out and
              r.out.count('accurately ripped (confidence') == 3, 'the saved offset was not used', r)
        c = checker(args, cue, out, '--whole', '--offset', '667')
        check(c.code == 0, 'a rip with the saved offset is not exact:\n' + c.out, r)
        # The offset on the command line, for a drive that reads late.
        out = os.path.join(host.work, 'out-late')
        r = host.run('rip', '-d', '4', '--offset', '-589', '-p', 'secure', '--spin-up', '0',
                     *server.options, '-o', host.path(out))
        check(r.code == 0 and r.out.count('accurately ripped (confidence') == 3, 'offset -589', r)
        c = checker(args, cue, out, '--whole', '--offset', '-589')
        check(c.code == 0, 'a rip with offset -589 is not exact:\n' + c.out, r)
        # Without the offset the same rip is not accurate.
        r = host.run('rip', '-d', '4', '-t', '2', '--offset', '0', '-p', 'burst', '--spin-up', '0',
                     *server.options, '-o', host.path(os.path.join(host.work, 'out-uncorrected')))
        check('track 02: not accurate (database has 2 entries)' in r.out, 'an uncorrected rip was accurate', r)
        # The test disc's tracks are too short to hold sector 450 and the margin.
        r = host.run('offset', '-d', '1', *server.options)
        check(r.code == 1 and 'too few tracks to find the offset from: 0 of 3 tracks' in r.err,
              'too few tracks', r)
    finally:
        server.stop()


def scenario_long(args, host):
    """A 74-minute track: the rip ends with its summary, in memory that does not grow with it."""
    with open(os.path.join(host.work, 'test.drives'), 'w') as f:
        f.write('[drive]\nproduct = HOUR CD-ROM\ndisc = gen:audio 74:00:00 noise 3\n')
    out = os.path.join(host.work, 'out-long')
    r = host.run('rip', '-d', '1', '-p', 'burst', '--speed', '64', '--spin-up', '0', '-o',
                 host.path(out), timeout=1200)
    check(r.code == 0, 'a 74-minute rip failed', r)
    rows = summary_rows(r.out)
    check(rows.get(1, [''])[0] == '74:00.00' and rows[1][3] == '0', 'the summary of the long rip', r)
    check(os.path.getsize(os.path.join(out, '01.wav')) == 46 + 74 * 60 * 75 * SECTOR,
          'the long track is not whole', r)


def scenario_gaps(args, host):
    """A disc with hidden audio, gaps, codes and CD-Text, ripped with --gaps: the CUE sheet it
    writes, loaded back into the virtual drive, is the same disc to `info --gaps` (table of
    contents, gaps found from Q, catalogue number, ISRCs, pre-emphasis, CD-Text), and the hidden
    audio's file holds the disc's sectors before track 1."""
    work = host.work
    maker = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'make_coded_disc.py')
    subprocess.run([sys.executable, maker, work], check=True)
    with open(os.path.join(work, 'test.drives'), 'w') as f:
        f.write('[drive]\ndisc = coded.cue\n')
    before = host.run('info', '--gaps')
    check(before.code == 0, 'info --gaps of the coded disc failed', before)
    for line in ('catalogue number: 0724349828928\n', 'hidden audio: 150 sectors before track 1',
                 '    2  USRC17607839  yes           75  Two / Guest\n'):
        check(line in before.out, 'info --gaps lacks ' + line.strip(), before)
    out = os.path.join(work, 'out-gaps')
    # The gaps are kept by default: no --gaps on the command line.
    r = host.run('rip', '--format', 'raw', '--mode', 'preset', '-p', 'burst', '-o', host.path(out))
    check(r.code == 0, 'rip --gaps failed', r)
    sheets = [n for n in os.listdir(out) if n.endswith('.cue')]
    check(len(sheets) == 1, 'rip --gaps wrote no CUE sheet', r)
    with open(os.path.join(out, sheets[0]), encoding='utf-8') as f:
        sheet = f.read()
    for line in ('CATALOG 0724349828928\n', 'ISRC GBAYE6700012\n', 'FLAGS PRE\n', 'TITLE "Joyful Night"\n',
                 'FILE "00 - Hidden audio.raw" BINARY\n', '    INDEX 00 00:04:00\nFILE "02.raw" BINARY\n'):
        check(line in sheet, 'the CUE sheet lacks ' + line.strip() + ':\n' + sheet, r)
    with open(os.path.join(work, 'coded.bin'), 'rb') as f:
        hidden = f.read(150 * SECTOR)
    with open(os.path.join(out, '00 - Hidden audio.raw'), 'rb') as f:
        check(f.read() == hidden, 'the hidden audio file is not the disc before track 1', r)
    plain = os.path.join(work, 'out-no-gaps')
    r = host.run('rip', '--no-gaps', '--format', 'raw', '--mode', 'preset', '-p', 'burst', '-o',
                 host.path(plain))
    check(r.code == 0, 'rip --no-gaps failed', r)
    with open(os.path.join(plain, [n for n in os.listdir(plain) if n.endswith('.cue')][0]),
              encoding='utf-8') as f:
        sheet = f.read()
    check('INDEX 00' not in sheet and 'Hidden audio' not in sheet and 'CATALOG' in sheet,
          'rip --no-gaps kept gaps, or lost the codes:\n' + sheet, r)
    with open(os.path.join(out, 'test.drives'), 'w') as f:
        f.write('[drive]\ndisc = %s\n' % sheets[0])
    host.env['RIPVANE_VIRTUAL_DRIVES'] = host.path(os.path.join(out, 'test.drives'))
    after = host.run('info', '--gaps')
    check(after.code == 0, 'info --gaps of the sheet written failed', after)
    check(after.out == before.out, 'the disc of the CUE sheet written differs:\n--- original\n' +
          before.out + '--- loaded back\n' + after.out, after)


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
    parser.add_argument('--ar-server')
    parser.add_argument('--ar-entry')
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
