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
# drive 6 with sectors (in tracks 2 and 3) whose first read is wrong without an error.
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

    def run(self, *arguments, timeout=240):
        p = subprocess.run(self.command(list(arguments)), cwd=self.work, env=self.env,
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
    for n, product in enumerate(['TEST', 'JITTER', 'EMPTY', 'FAULTY', 'LONG', 'GARBLED'], start=1):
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
        (['info', '-d', '9'], 3, 'ripvane: there is no drive 9: 6 drives found'),
        (['cddb', '--source', 'local'], 1, 'ripvane: no CDDB entry found for disc '),
        (['rip', '-t', '7'], 2, 'ripvane: --tracks: track 7 is not on the disc (3 audio tracks)'),
        (['rip', '-t', '2-x'], 2, "ripvane: --tracks: '2-x' is not a track"),
        ([], 2, 'A subcommand is required'),
        (['frobnicate'], 2, 'A subcommand is required'),
        (['rip', '-p', 'fast'], 2, 'fast'),
        (['rip', '--retries', '255'], 2, '255'),
        (['rip', '--on-error', 'ignore'], 2, 'ignore'),
        (['rip', '--format', 'mp3'], 2, 'mp3'),
        (['info', '-d', '0'], 2, '0'),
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
        check(re.search(r'^track 02: 0%, ', r.out, re.M) and
              re.search(r'^track 02: 100%, [0-9.]+x, elapsed \d+:\d\d, left 0:00, retries \d+, '
                        r'last error -$', r.out, re.M), 'no plain progress lines', r)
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
    r = host.run('rip', '-d', '6', '-t', '2', '-p', 'burst', '--spin-up', '0', '--verify',
                 '--retries-verify', '0', '-o', host.path(out))
    check(r.code == 4 and summary_rows(r.out)[2][5] == 'DIFFERS', 'a misreading drive passed', r)
    out = os.path.join(host.work, 'out-garbled-1')
    r = host.run('rip', '-d', '6', '-t', '2', '-p', 'burst', '--spin-up', '0', '--verify',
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
        line = p.stdout.readline()
        if not line:
            break
        seen += line
        if line.startswith('track 01: 10%'):
            # Natively the program's own SIGINT; under Wine the same signal reaches the program
            # as the console's Ctrl-C event.
            p.send_signal(signal.SIGINT)
            break
    rest, err = p.communicate(timeout=120)
    r = Run(p.returncode, seen + rest, err)
    check(r.code == 5, 'Ctrl-C did not cancel the rip', r)
    check('ripvane: cancelled' in r.err and summary_rows(r.out)[1][5] == 'cancelled',
          'no word of the cancellation', r)
    wav = os.path.join(out, '01.wav')
    check(wav_is_sound(wav) and 46 < os.path.getsize(wav) < 30 * 75 * SECTOR // 2,
          'the cancelled track left no valid partial file', r)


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


def scenario_cddb(args, host):
    """The demo disc named from the loopback CDDB server."""
    work = host.work
    for name in os.listdir(os.path.dirname(args.demo_cue)):
        if name.startswith('demo'):
            shutil.copy(os.path.join(os.path.dirname(args.demo_cue), name), work)
    with open(os.path.join(work, 'test.drives'), 'w') as f:
        f.write('[drive]\ndisc = demo.cue\n')
    port_file = os.path.join(work, 'port')
    server_command = [args.cddb_server, '--entries', host.path(args.cddb_entries), '--port-file',
                      host.path(port_file), '--lifetime', '120']
    host.forget_cdplayer_ini()
    server = subprocess.Popen(([host.wine] if host.wine else []) + server_command,
                              stdout=subprocess.DEVNULL, env=host.env)
    try:
        deadline = time.time() + 30
        while not (os.path.exists(port_file) and open(port_file).read().strip()):
            check(time.time() < deadline and server.poll() is None, 'the CDDB server did not start')
            time.sleep(0.1)
        port = open(port_file).read().strip()
        where = ['--source', 'online', '--server', '127.0.0.1', '--port', port]
        r = host.run('cddb', *where)
        check(r.code == 0 and re.search(r'^artist: \S', r.out, re.M) and
              re.search(r'^track 03: \S', r.out, re.M), 'cddb', r)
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
    finally:
        server.terminate()
        server.wait(timeout=30)
        host.forget_cdplayer_ini()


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
        check(r.code == 0 and 'again with' not in r.out, 'a clean drive took more than a pass', r)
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
        r = host.run('rip', '-d', '6', '--spin-up', '0', *server.options, '-o', host.path(out))
        check(r.code == 0, 'a misreading drive did not end accurate', r)
        lines = accurate_lines(r.out)
        check(lines.get(1, '').endswith('pass 1 (burst)') and 'track 01: ' not in r.out.split('again with')[0].split('\n')[-1],
              'track 1 should be done in pass 1: %s' % lines.get(1), r)
        for track in (2, 3):
            check(re.search(r'^track %02d: not accurate \(database has 2 entries\): again with secure$' % track,
                            r.out, re.M), 'track %d did not go to a second pass' % track, r)
            check(re.match(r'accurately ripped .*, pass 2 \(secure\)$', lines.get(track, '')),
                  'track %d: %s' % (track, lines.get(track)), r)
        check(r.out.count('again with') == 2, 'more tracks than the misread ones went again', r)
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
        check(r.code == 4 and 'AccurateRip: the disc is not in the database' in r.out and
              'so secure with test and copy' in r.out and 'not in the database' in accurate_lines(r.out).get(1, ''),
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
    with open(os.path.join(host.work, 'test.drives'), 'a') as f:
        f.write('[drive]\nproduct = HOUR CD-ROM\ndisc = gen:audio 74:00:00 noise 3\n')
    out = os.path.join(host.work, 'out-long')
    r = host.run('rip', '-d', '7', '-p', 'burst', '--speed', '64', '--spin-up', '0', '-o',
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
    r = host.run('rip', '--gaps', '--format', 'raw', '--mode', 'preset', '-p', 'burst', '-o', host.path(out))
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
