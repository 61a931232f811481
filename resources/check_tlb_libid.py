#!/usr/bin/env python3
"""Fails when a built type library does not carry the expected LIBID.

widl can write another GUID in the library's identity slot (it did when the dual interface was
not declared inside the library block). Hosts then register and look up the library under a
GUID nobody asked for, so the build stops here instead.

    check_tlb_libid.py FILE.tlb {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
"""
import struct
import sys
import uuid

HEADER_SIZE = 0x54
HELP_DLL_FLAG = 0x100
SEGMENT_COUNT = 15
GUID_SEGMENT = 5


def library_guid(data):
    """The GUID that the MSFT header names as the library's own."""
    if data[:4] != b"MSFT":
        raise ValueError("not an MSFT type library")
    (posguid,) = struct.unpack_from("<i", data, 0x08)
    (varflags,) = struct.unpack_from("<i", data, 0x14)
    (typeinfos,) = struct.unpack_from("<i", data, 0x20)
    segdir = HEADER_SIZE + (4 if varflags & HELP_DLL_FLAG else 0) + 4 * typeinfos
    segments = [struct.unpack_from("<iiii", data, segdir + 16 * i) for i in range(SEGMENT_COUNT)]
    guid_offset, guid_length = segments[GUID_SEGMENT][:2]
    if posguid < 0 or posguid + 16 > guid_length:
        raise ValueError("library GUID position %d lies outside the GUID table" % posguid)
    start = guid_offset + posguid
    return uuid.UUID(bytes_le=bytes(data[start:start + 16]))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    path, wanted_text = argv[1], argv[2]
    wanted = uuid.UUID(wanted_text.strip("{}"))
    with open(path, "rb") as f:
        data = f.read()
    try:
        found = library_guid(data)
    except (ValueError, struct.error) as e:
        sys.stderr.write("%s: %s\n" % (path, e))
        return 1
    if found != wanted:
        sys.stderr.write("%s: LIBID is {%s}, expected {%s}\n"
                         % (path, str(found).upper(), str(wanted).upper()))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
