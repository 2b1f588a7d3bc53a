"""Which engine the package runs on: the compiled module ``_native`` where
it was built (``pip install`` with a C compiler, or the CMake build), else
the library through ``ctypes``.  ``TINTL_ENGINE=ctypes`` chooses the
latter; ``TINTL_NATIVE`` names a compiled module outside the package (the
build tree's, under ctest)."""

from __future__ import annotations

import importlib.machinery
import importlib.util
import os
import sys
import threading
from types import ModuleType
from typing import Any, Optional

native: Optional[ModuleType] = None
why: str = ""
try:
    if os.environ.get("TINTL_ENGINE") == "ctypes":
        raise ImportError("TINTL_ENGINE=ctypes")
    _path = os.environ.get("TINTL_NATIVE")
    if _path:
        _loader = importlib.machinery.ExtensionFileLoader("tintl._native", _path)
        _spec = importlib.util.spec_from_file_location("tintl._native", _path, loader=_loader)
        native = importlib.util.module_from_spec(_spec)  # type: ignore[arg-type]
        _loader.exec_module(native)
        sys.modules["tintl._native"] = native
    else:
        from . import _native as native
except ImportError as e:
    native = None
    why = str(e)
    try:
        from . import _buildinfo  # type: ignore[attr-defined]  # written by build_wheel.py
        why = _buildinfo.NATIVE_SKIPPED
    except ImportError:
        pass

ENGINE = "native" if native is not None else f"ctypes ({why})" if why else "ctypes"

_bound = None
_bind_lock = threading.Lock()


def bind(lib: Any, *calls: Any) -> None:
    """Give the compiled module the library the package loaded (once), and
    the package's calls it makes: status_error, page_number, label, and the
    handlers' loops decode and encode."""
    global _bound
    with _bind_lock:
        if _bound is lib:
            return
        assert native is not None
        native.bind(lib._handle, *calls)
        _bound = lib
