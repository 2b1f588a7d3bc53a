"""Code-page names: numbers, names and aliases matched loosely, as the
``tintl`` command-line tool takes them.

The package keeps its own copy of the tool's table of names (the tool's is
compiled in).  Any code page the table file holds is also reachable by its
number, alone or after ``cp``, ``ibm``, ``windows``, ``win`` or ``ms``
("cp1047", "IBM037"), so pages added to the table file need no entry here.
"""

from __future__ import annotations

import re
from typing import Dict, Union

# Every name a code page answers to; the first is the one printed.
NAMES = (
    (1200, ('utf-16le', 'unicode', 'ucs-2', 'ucs-2le', 'utf-16', 'cp1200')),
    (37, ('ibm037', 'cp037', 'ebcdic-cp-us', 'ebcdic-cp-ca', 'ebcdic-cp-wt', 'ebcdic-cp-nl')),
    (437, ('ibm437', 'cp437', '437', 'ibmpc', 'pc8')),
    (500, ('ibm500', 'cp500', 'ebcdic-cp-be', 'ebcdic-cp-ch', 'ebcdic-international')),
    (720, ('ibm720', 'cp720', 'dos-720')),
    (737, ('ibm737', 'cp737')),
    (775, ('ibm775', 'cp775')),
    (850, ('ibm850', 'cp850', '850', 'dos-latin1')),
    (852, ('ibm852', 'cp852', '852', 'dos-latin2')),
    (855, ('ibm855', 'cp855')),
    (857, ('ibm857', 'cp857')),
    (858, ('ibm858', 'cp858')),
    (860, ('ibm860', 'cp860')),
    (861, ('ibm861', 'cp861')),
    (862, ('ibm862', 'cp862')),
    (863, ('ibm863', 'cp863')),
    (864, ('ibm864', 'cp864')),
    (865, ('ibm865', 'cp865')),
    (866, ('ibm866', 'cp866', '866', 'dos-cyrillic')),
    (869, ('ibm869', 'cp869')),
    (870, ('ibm870', 'cp870', 'ebcdic-cp-roece', 'ebcdic-cp-yu')),
    (874, ('windows-874', 'cp874', 'tis-620', 'tis620')),
    (875, ('ibm875', 'cp875', 'ebcdic-greek')),
    (932, ('shift_jis', 'sjis', 'cp932', 'ms932', 'windows-31j', 'ms_kanji', 'csshiftjis')),
    (1026, ('ibm1026', 'cp1026', 'ebcdic-turkish')),
    (1047, ('ibm1047', 'cp1047', 'ebcdic-open-systems-latin1')),
    (1125, ('cp1125', 'ibm1125', 'ruscii', 'cp866u')),
    (1140, ('ibm01140', 'cp1140', 'ebcdic-us-37+euro')),
    (1141, ('ibm01141', 'cp1141', 'ebcdic-de-273+euro')),
    (1142, ('ibm01142', 'cp1142', 'ebcdic-dk-277+euro', 'ebcdic-no-277+euro')),
    (1143, ('ibm01143', 'cp1143', 'ebcdic-fi-278+euro', 'ebcdic-se-278+euro')),
    (1144, ('ibm01144', 'cp1144', 'ebcdic-it-280+euro')),
    (1145, ('ibm01145', 'cp1145', 'ebcdic-es-284+euro')),
    (1146, ('ibm01146', 'cp1146', 'ebcdic-gb-285+euro')),
    (1147, ('ibm01147', 'cp1147', 'ebcdic-fr-297+euro')),
    (1148, ('ibm01148', 'cp1148', 'ebcdic-international-500+euro')),
    (1149, ('ibm01149', 'cp1149', 'ebcdic-is-871+euro')),
    (1250, ('windows-1250', 'cp1250', 'win1250')),
    (1251, ('windows-1251', 'cp1251', 'win1251')),
    (1252, ('windows-1252', 'cp1252', 'win1252', 'ansi')),
    (1253, ('windows-1253', 'cp1253', 'win1253')),
    (1254, ('windows-1254', 'cp1254', 'win1254')),
    (1255, ('windows-1255', 'cp1255', 'win1255')),
    (1256, ('windows-1256', 'cp1256', 'win1256')),
    (1257, ('windows-1257', 'cp1257', 'win1257')),
    (1258, ('windows-1258', 'cp1258', 'win1258')),
    (10000, ('macintosh', 'mac', 'macroman', 'x-mac-roman', 'cp10000')),
    (10006, ('x-mac-greek', 'macgreek', 'cp10006')),
    (10007, ('x-mac-cyrillic', 'maccyrillic', 'cp10007')),
    (10017, ('x-mac-ukrainian', 'macukrainian', 'mac-uk', 'cp10017')),
    (10029, ('x-mac-ce', 'maccentraleurope', 'maclatin2', 'cp10029')),
    (10079, ('x-mac-icelandic', 'macicelandic', 'maciceland', 'mac-is', 'cp10079')),
    (10081, ('x-mac-turkish', 'macturkish', 'cp10081')),
    (17316, ('shift_jis-sb', 'cp17316')),
    (20127,
     ('us-ascii', 'ascii', 'ansi_x3.4-1968', 'iso646-us', '646', 'iso-ir-6', 'cp367', 'ibm367', 'cp20127')),
    (20273, ('ibm273', 'cp273', 'ebcdic-de', 'cp20273')),
    (20277, ('ibm277', 'cp277', 'ebcdic-cp-dk', 'ebcdic-cp-no', 'cp20277')),
    (20278, ('ibm278', 'cp278', 'ebcdic-cp-fi', 'ebcdic-cp-se', 'cp20278')),
    (20280, ('ibm280', 'cp280', 'ebcdic-cp-it', 'cp20280')),
    (20284, ('ibm284', 'cp284', 'ebcdic-cp-es', 'cp20284')),
    (20285, ('ibm285', 'cp285', 'ebcdic-cp-gb', 'cp20285')),
    (20297, ('ibm297', 'cp297', 'ebcdic-cp-fr', 'cp20297')),
    (20871, ('ibm871', 'cp871', 'ebcdic-cp-is', 'cp20871')),
    (20880, ('ibm880', 'cp880', 'ebcdic-cyrillic', 'cp20880')),
    (20905, ('ibm905', 'cp905', 'ebcdic-cp-tr', 'cp20905')),
    (20866, ('koi8-r', 'koi8', 'cp20866')),
    (21866, ('koi8-u', 'cp21866')),
    (28591, ('iso-8859-1', 'latin1', 'l1', 'iso8859-1', 'iso_8859-1', 'cp28591', 'cp819', 'ibm819')),
    (28592, ('iso-8859-2', 'latin2', 'l2', 'cp28592')),
    (28593, ('iso-8859-3', 'latin3', 'l3', 'cp28593')),
    (28594, ('iso-8859-4', 'latin4', 'l4', 'cp28594')),
    (28595, ('iso-8859-5', 'cyrillic', 'cp28595')),
    (28596, ('iso-8859-6', 'arabic', 'cp28596')),
    (28597, ('iso-8859-7', 'greek', 'cp28597')),
    (28598, ('iso-8859-8', 'hebrew', 'cp28598')),
    (28599, ('iso-8859-9', 'latin5', 'l5', 'cp28599')),
    (28600, ('iso-8859-10', 'latin6', 'l6', 'cp28600')),
    (28601, ('iso-8859-11', 'cp28601')),
    (28603, ('iso-8859-13', 'latin7', 'l7', 'cp28603')),
    (28604, ('iso-8859-14', 'latin8', 'l8', 'cp28604')),
    (28605, ('iso-8859-15', 'latin9', 'l9', 'latin0', 'cp28605')),
    (28606, ('iso-8859-16', 'latin10', 'l10', 'iso8859-16', 'iso_8859-16', 'iso-ir-226', 'cp28606')),
)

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
