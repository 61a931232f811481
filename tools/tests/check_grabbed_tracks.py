#!/usr/bin/env python3
"""Checks WAV files grabbed from a CUE/BIN image: trackNN.wav of every audio track of the
sheet's first FILE must be a 46-byte-header RIFF/WAVE file (PCM, 2 channels, 44100 Hz, 16 bits)
whose chunk sizes agree with its length, and whose audio is the image's from the track's INDEX 01
on: whole sectors, all but at most one read block (26 sectors) of the track.
   check_grabbed_tracks.py SHEET.cue FOLDER"""
import os
import re
import struct
import sys

SECTOR = 2352
BLOCK = 26


def tracks_of(sheet):
    """(number, first sector, sectors) of the audio tracks of the sheet's first FILE."""
    folder = os.path.dirname(sheet)
    bin_path, starts = None, []
    current = None
    with open(sheet, encoding='latin-1') as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == 'FILE':
                if bin_path is not None:
                    break
                bin_path = os.path.join(folder, re.search(r'"(.*)"', line).group(1))
            elif words[0] == 'TRACK':
                current = int(words[1]) if words[2] == 'AUDIO' else None
            elif words[0] == 'INDEX' and words[1] == '01' and current is not None:
                m, s, fr = (int(v) for v in words[2].split(':'))
                starts.append((current, (m * 60 + s) * 75 + fr))
    end = os.path.getsize(bin_path) // SECTOR
    tracks = []
    for i, (number, first) in enumerate(starts):
        last = starts[i + 1][1] if i + 1 < len(starts) else end
        tracks.append((number, first, last - first))
    return bin_path, tracks


def check(path, image, first, sectors):
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 46:
        return 'shorter than its header'
    riff, riff_size, wave, fmt, fmt_size = struct.unpack('<4sI4s4sI', data[:20])
    tag, channels, rate, per_second, align, bits, extra = struct.unpack('<HHIIHHH', data[20:38])
    chunk, size = struct.unpack('<4sI', data[38:46])
    if (riff, wave, fmt, chunk) != (b'RIFF', b'WAVE', b'fmt ', b'data'):
        return 'not a RIFF/WAVE file with fmt and data chunks'
    if (fmt_size, tag, channels, rate, per_second, align, bits, extra) != (18, 1, 2, 44100, 176400, 4, 16, 0):
        return 'unexpected format record'
    if riff_size != len(data) - 8 or size != len(data) - 46:
        return 'chunk sizes %d/%d for a file of %d bytes' % (riff_size, size, len(data))
    if size % SECTOR or not (sectors - BLOCK) * SECTOR <= size <= sectors * SECTOR:
        return '%d audio bytes for a track of %d sectors' % (size, sectors)
    with open(image, 'rb') as f:
        f.seek(first * SECTOR)
        expected = f.read(size)
    if data[46:] != expected:
        at = next(i for i in range(size) if data[46 + i] != expected[i])
        return 'audio differs from the image at byte %d (sector %d)' % (at, at // SECTOR)
    return None


def main():
    sheet, folder = sys.argv[1], sys.argv[2]
    image, tracks = tracks_of(sheet)
    failures = 0
    for number, first, sectors in tracks:
        path = os.path.join(folder, 'track%02d.wav' % number)
        problem = check(path, image, first, sectors) if os.path.exists(path) else 'missing'
        print('track%02d.wav: %s' % (number, problem or 'the image\'s audio'))
        failures += problem is not None
    if not tracks:
        print('no audio tracks in %s' % sheet)
        failures += 1
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
