"""Code-page names: numbers, names and aliases matched loosely, as the
``tintl`` command-line tool takes them.

The names are the tool's, generated from its one list (``_codepages``).
Any code page the table file holds is also reachable by its
number, alone or after ``cp``, ``ibm``, ``windows``, ``win`` or ``ms``
("cp1047", "IBM037"), so pages added to the table file need no entry here.
"""

from __future__ import annotations

import re
from typing import Dict, Union

from ._codepages import NAMES  # every name a code page answers to; the first is the one printed

_PREFIXES = ("cp", "ibm", "windows", "win", "ms", "")


def _key(name: str) -> str:
    # Lower-case letters and digits only: "Shift_JIS", "shift-jis" and
    # "SHIFTJIS" are one key.
    return "".join(c for c in name.lower() if c.isascii() and c.isalnum())


_BY_KEY: Dict[str, int] = {}
_LABEL: Dict[int, str] = {}
for _cp, _names in NAMES:
    _LABEL[_cp] = _names[0]
    for _n in _names:
        _BY_KEY.setdefault(_key(_n), _cp)

_NUMBER = re.compile(r"(%s)([0-9]+)" % "|".join(_PREFIXES))

CodePage = Union[int, str]


def codepage(page: CodePage) -> int:
    """The number of a code page given by number or by name.

    Names match loosely: case and everything but letters and digits are
    ignored, so "CP-1252", "Windows_1252" and "1252" are one page.  Raises
    ``LookupError`` for a name that is none.
    """
    if isinstance(page, bool) or not isinstance(page, (int, str)):
        raise TypeError(f"a code page is a number or a name, not {type(page).__name__}")
    if isinstance(page, int):
        if not 0 <= page <= 0xFFFF:
            raise LookupError(f"code page {page} is out of range")
        return page
    key = _key(page)
    if key in _BY_KEY:
        return _BY_KEY[key]
    m = _NUMBER.fullmatch(key)
    if m and 1 <= int(m.group(2)) <= 0xFFFF:
        return int(m.group(2))
    raise LookupError(f"unknown code page {page!r}")


def label(cp: int) -> str:
    """The name printed for a code page: "windows-1252", or "cp4711"."""
    return _LABEL.get(cp, f"cp{cp}")
