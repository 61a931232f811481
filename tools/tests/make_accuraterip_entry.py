#!/usr/bin/env python3
"""Makes, from a CUE/BIN image of an audio disc (an enhanced one: the audio tracks of its first
FILE, then a data session), what an end-to-end AccurateRip test needs, worked out from the
image alone and the definitions of the ids and sums:
  FOLDER/dBAR-NNN-xxxxxxxx-xxxxxxxx-xxxxxxxx.bin  the disc's database entry, one block, every
                                                  track at confidence 12 with its v1 sum
  FOLDER/offset.drives                            a drives file: the image in a drive with the
                                                  given read offset
and prints, one line per audio track, "NUMBER CRC32" of the audio a whole grab corrected by that
offset must deliver: the image's, with the samples that lie outside the disc's audio for the
drive given as silence.
   make_accuraterip_entry.py SHEET.cue OFFSET FOLDER"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_grabbed_tracks import SECTOR, tracks_of  # noqa: E402

FRAMES = 588
SESSION_GAP = 11400  # between the audio session and the data session
CONFIDENCE = 12


def data_sectors(sheet):
    """Sectors of the sheet's second FILE (the data session), 0 without one."""
    folder = os.path.dirname(sheet)
    files = []
    with open(sheet, encoding='latin-1') as f:
        for line in f:
            if line.split()[:1] == ['FILE']:
                files.append(os.path.join(folder, line.split('"')[1]))
    return os.path.getsize(files[1]) // SECTOR if len(files) > 1 else 0


def cddb_id(starts, lead_out):
    def digits(n):
        return sum(int(d) for d in str(n))
    n = sum(digits((lba + 150) // 75) for lba in starts)
    t = (lead_out + 150) // 75 - (starts[0] + 150) // 75
    return ((n % 255) << 24) | (t << 8) | len(starts)


def sums(pcm, first, last):
    """AccurateRip v1 and v2 of a track's PCM."""
    words = struct.unpack('<%dI' % (len(pcm) // 4), pcm)
    count = len(words)
    v1 = v2 = 0
    for i, w in enumerate(words, 1):
        if (first and i < 5 * FRAMES - 1 + 1) or (last and i > count - 5 * FRAMES):
            continue
        product = i * w
        v1 += product & 0xFFFFFFFF
        v2 += (product & 0xFFFFFFFF) + (product >> 32)
    return v1 & 0xFFFFFFFF, v2 & 0xFFFFFFFF


def main():
    sheet, offset, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    image, tracks = tracks_of(sheet)
    with open(image, 'rb') as f:
        audio = f.read()
    audio_end = len(audio) // SECTOR
    starts = [first for _, first, _ in tracks]
    data = data_sectors(sheet)
    data_start = audio_end + SESSION_GAP
    lead_out = data_start + data if data else audio_end
    id1 = sum(starts) + lead_out
    id2 = sum(max(lba, 1) * n for n, lba in enumerate(starts, 1)) + lead_out * (len(starts) + 1)
    id3 = cddb_id(starts + ([data_start] if data else []), lead_out)
    entry = struct.pack('<BIII', len(starts), id1 & 0xFFFFFFFF, id2 & 0xFFFFFFFF, id3)
    for index, (number, first, sectors) in enumerate(tracks):
        pcm = bytearray(audio[first * SECTOR:(first + sectors) * SECTOR])
        # Sample p needs the drive's sample at p + offset; outside the audio it is silence.
        for p in range(sectors * FRAMES):
            at = first * FRAMES + p + offset
            if at < 0 or at >= audio_end * FRAMES:
                pcm[p * 4:p * 4 + 4] = bytes(4)
        v1, _ = sums(bytes(pcm), index == 0, index == len(tracks) - 1)
        entry += struct.pack('<BII', CONFIDENCE, v1, 0)
        print('%d %08X' % (number, zlib.crc32(bytes(pcm)) & 0xFFFFFFFF))
    os.makedirs(folder, exist_ok=True)
    name = 'dBAR-%03d-%08x-%08x-%08x.bin' % (len(starts), id1 & 0xFFFFFFFF, id2 & 0xFFFFFFFF, id3)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(entry)
    cue = 'Z:' + os.path.abspath(sheet).replace('/', '\\')
    with open(os.path.join(folder, 'offset.drives'), 'w') as f:
        f.write('[drive]\naddress = 0:1:0\nreads = be 28\nread-offset = %d\ndisc = %s\n' % (offset, cue))


if __name__ == '__main__':
    main()
