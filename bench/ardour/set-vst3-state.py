#!/usr/bin/env python3
"""Puts an instance state into the first VST3 chunk of an Ardour session file.

Ardour keeps a VST3 plug-in's state as a VST3 preset in base64: a header ("VST3", version, class
id, offset of the chunk list), the chunks, then the list ("List", count, then per chunk its id,
offset and size). The component chunk ("Comp") is what the plug-in's own getState wrote; the
others stay as they are.

usage: set-vst3-state.py SESSION_FILE STATE_FILE
"""
import base64
import re
import struct
import sys

HEADER = struct.Struct("<4si32sq")
ENTRY = struct.Struct("<4sqq")


def read_chunks(preset):
    magic, _, class_id, list_offset = HEADER.unpack_from(preset)
    if magic != b"VST3" or preset[list_offset:list_offset + 4] != b"List":
        raise ValueError("not a VST3 preset")
    (count,) = struct.unpack_from("<i", preset, list_offset + 4)
    entries = [ENTRY.unpack_from(preset, list_offset + 8 + i * ENTRY.size) for i in range(count)]
    return class_id, [(chunk_id, preset[offset:offset + size]) for chunk_id, offset, size in entries]


def write_chunks(class_id, chunks):
    body, entries, offset = b"", b"", HEADER.size
    for chunk_id, data in chunks:
        entries += ENTRY.pack(chunk_id, offset, len(data))
        body += data
        offset += len(data)
    return HEADER.pack(b"VST3", 1, class_id, offset) + body + b"List" + struct.pack("<i", len(chunks)) + entries


def main(session_file, state_file):
    with open(session_file, encoding="utf-8") as f:
        session = f.read()
    found = re.search(r"<chunk>([^<]*)</chunk>", session)
    if found is None:
        sys.exit(f"{session_file}: no VST3 chunk")
    class_id, chunks = read_chunks(base64.b64decode(found.group(1)))
    with open(state_file, "rb") as f:
        state = f.read()
    chunks = [(chunk_id, state if chunk_id == b"Comp" else data) for chunk_id, data in chunks]
    preset = base64.b64encode(write_chunks(class_id, chunks)).decode()
    with open(session_file, "w", encoding="utf-8") as f:
        f.write(session[:found.start(1)] + preset + session[found.end(1):])


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
