# The package under test is the one in this tree; the library and the table
# file come from TINTL_LIBRARY and TINTL_TABLES (the build tree, under ctest).
import os
import shutil
import sys

import pytest

# Under the sanitizer stage the interpreter runs with the sanitizer runtime
# preloaded; the tools it starts carry their own.
if "LD_PRELOAD" in os.environ:
    os.environ["TINTL_PRELOAD"] = os.environ.pop("LD_PRELOAD")

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import tintl  # noqa: E402


# The cases run on both engines: the compiled module and the ctypes
# fallback.  Under ctest the compiled module is the build's (TINTL_NATIVE),
# and it must be there.
ENGINES = {"native": tintl._handle.NativeHandle, "ctypes": tintl._handle.CtypesHandle}
if ENGINES["native"] is None:
    if os.environ.get("TINTL_NATIVE"):
        raise RuntimeError(f"the compiled module {os.environ['TINTL_NATIVE']} did not load: {tintl.__engine__}")
    del ENGINES["native"]


@pytest.fixture(scope="session", params=list(ENGINES))
def engine(request):
    """The engine a test runs on; tintl.open() and the codecs use it."""
    with pytest.MonkeyPatch.context() as mp:
        mp.setattr(tintl._handle, "Handle", ENGINES[request.param])
        yield request.param


@pytest.fixture(scope="session")
def tables():
    return tintl.locate_tables()


@pytest.fixture(scope="session")
def h(tables, engine):
    with tintl.open(tables, language="de") as handle:
        yield handle


@pytest.fixture(scope="session")
def cli():
    """The tintl tool beside the library, when there is one."""
    path = os.environ.get("TINTL_CLI") or shutil.which("tintl")
    if not path:
        pytest.skip("no tintl tool (TINTL_CLI)")
    return path
