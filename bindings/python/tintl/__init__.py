"""tintl: international text over the tintl library.

Translation between code pages, comparison and sorting by a language's
rules, and compressed Unicode, through the shared library ``libtintl.so.1``
and its table file ``TUINTL.TB``::

    import tintl
    with tintl.open(language="de") as h:
        h.decode(b"Gr\\x81\\xe1e", "cp850")                # 'Grüße'
        h.encode("Grüße", "windows-1252")                 # b'Gr\\xfc\\xdfe'
        sorted(["Zebra", "Äpfel", "apfel"], key=h.sort_key())
    tintl.register()                                     # codecs: "tintl-cp850"
    open("old.txt", encoding="tintl-ibm850").read()
    tintl.decompress(tintl.compress("text"))

Code pages go by number or by name, matched loosely as the ``tintl`` tool
takes them ("CP-1252", "Windows_1252" and 1252 are one).  Failures raise
``tintl.Error`` (``status`` holds the library's status) or one of its
subclasses: ``NoTableError``, ``BadTableFileError``, ``OutOfMemoryError``,
``FileLayerError``.

The library is found through ``load_library(path)``, then
``TINTL_LIBRARY``, then beside this package when installed with the
project, then the system loader; the table file through ``tables=``, then
``TINTL_TABLES``, then the installed ``share/tintl``.

A handle serialises calls from several threads on its lock; one handle per
thread is the fast way (the compiled engine lets other threads run during
calls over 8 KiB).  ``compress`` and friends need no handle.

``tintl.__engine__`` says which engine runs: "native", the compiled module
built with the package, or "ctypes (...)" with the reason it is missing.
"""

from importlib import import_module as _import_module

from ._engine import ENGINE as __engine__
from ._lib import (BadTableFileError, Error, FileLayerError, NoTableError, OutOfMemoryError, load_library,
                   locate_tables)
from ._names import codepage, label
from ._handle import Handle, SortKey, open
from ._compress import compress, compress_file, compressed_length, decompress, decompress_file
from ._codec import register, unregister

__all__ = [
    "__engine__", "open", "Handle", "SortKey", "codepage", "label", "register", "unregister",
    "compress", "decompress", "compressed_length", "compress_file", "decompress_file", "load_library", "locate_tables",
    "Error", "NoTableError", "BadTableFileError", "OutOfMemoryError", "FileLayerError",
]

try:  # written by the wheel build and the CMake install
    __version__: str = _import_module("._version", __name__).VERSION
except ImportError:  # run from the source tree, where the build backend reads the header
    from build_wheel import header_version
    __version__ = header_version()
