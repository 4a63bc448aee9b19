# SPDX-License-Identifier: Apache-2.0
"""SplitChar's result array: read, then released exactly once with the C runtime's free."""

from __future__ import annotations

import ctypes

import pytest

from vardelo._library import Native


class FakeSplitChar:
    """Stands in for SplitChar: returns `count` and hands over `entries` (None: a null pointer)."""

    def __init__(self, count, entries):
        self.count = count
        self.array = None if entries is None else (ctypes.c_int * len(entries))(*entries)

    def __call__(self, data, size, starts):
        if self.array is not None:
            starts._obj.contents = ctypes.c_int.from_buffer(self.array)
        return self.count


def _native(split_char):
    native = object.__new__(Native)
    native._set_threshold = lambda threshold: None
    native._split_char = split_char
    native.freed = []
    native._free = lambda pointer: native.freed.append(ctypes.addressof(pointer.contents))
    return native


# (name, returned count, array handed over, answer or exception)
CASES = [
    ("entries_read_up_to_the_count", 2, [0, 3, 99], [0, 3]),
    ("single_group_exit_without_array", 1, None, [0]),
    ("array_of_one_entry", 1, [0], [0]),
    ("no_array_for_several_characters", 3, None, MemoryError),
    ("no_character_at_all", 0, [0], RuntimeError),
]


@pytest.mark.parametrize("name, count, entries, answer", CASES, ids=[c[0] for c in CASES])
def test_the_array_is_read_and_freed_once(name, count, entries, answer):
    split_char = FakeSplitChar(count, entries)
    native = _native(split_char)
    if isinstance(answer, list):
        assert native.split(b"", 0, 50) == answer
    else:
        with pytest.raises(answer):
            native.split(b"", 0, 50)
    expected = [] if entries is None else [ctypes.addressof(split_char.array)]
    assert native.freed == expected
