# The package as users install it: pip into a venv (no download), and the
# CMake install, whose copy finds the library and table file beside it.
import os
import subprocess
import sys
import sysconfig

import pytest

# Packaging is the gcc stage's to check; the sanitizer stage has the rest.
pytestmark = pytest.mark.skipif("TINTL_PRELOAD" in os.environ, reason="the sanitizer stage")

PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SMOKE = ("import tintl; h = tintl.open(); print(h.decode(b'\\x81', 'cp850'), tintl.__file__); "
         "print(tintl.__engine__, type(h).__name__); print(tintl.__version__)")
VERSION = os.environ.get("TINTL_VERSION")  # include/tintl_version.h's, from ctest
# The compiled engine is built wherever the interpreter's headers are.
NATIVE = os.path.isfile(os.path.join(sysconfig.get_paths()["include"], "Python.h"))


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("TINTL_LIBRARY", "TINTL_TABLES", "TINTL_NATIVE", "TINTL_ENGINE", "PYTHONPATH") and not k.startswith("PIP_")}
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", **extra)
    return env


@pytest.mark.parametrize("cc", [None, "false"], ids=["compiler", "no-compiler"])
def test_pip_install_into_a_venv(tmp_path, cc):
    venv = tmp_path / "venv"
    python = str(venv / "bin" / "python")
    # Debian's pip installs into a venv made without its own copy of pip
    # (pip 22.3 and later); else the venv's pip does.
    system_pip = subprocess.run([sys.executable, "-m", "pip", "--python", sys.executable, "--version"],
                                capture_output=True).returncode == 0
    made = subprocess.run([sys.executable, "-m", "venv", str(venv)] + (["--without-pip"] if system_pip else []),
                          capture_output=True, text=True)
    if made.returncode != 0:
        pytest.skip("no venv (Debian's python3-venv): " + made.stderr.strip()[-200:])
    pip = [sys.executable, "-m", "pip", "--python", python] if system_pip else [python, "-m", "pip"]
    subprocess.run(pip + ["install", "-q", PACKAGE], check=True, env=clean_env(**({"CC": cc} if cc else {})),
                   cwd=str(tmp_path), capture_output=True)
    out = subprocess.run([python, "-c", SMOKE], capture_output=True, text=True, cwd=str(tmp_path),
                         env=clean_env(TINTL_LIBRARY=os.environ["TINTL_LIBRARY"],
                                       TINTL_TABLES=os.environ["TINTL_TABLES"]))
    assert out.returncode == 0, out.stderr
    assert out.stdout.startswith("ü ") and str(venv) in out.stdout
    assert VERSION is None or out.stdout.split()[-1] == VERSION
    engine = out.stdout.splitlines()[1]
    if cc:  # a compiler that fails: the ctypes engine, which says why
        assert engine.startswith("ctypes (the compiler failed") and engine.endswith("CtypesHandle"), engine
    else:
        assert engine == "native NativeHandle" if NATIVE else engine.startswith("ctypes (no Python.h"), engine


def test_cmake_install_finds_library_and_tables_beside_it(tmp_path):
    build = os.environ.get("TINTL_BUILD_DIR")
    if not build:
        pytest.skip("no build directory (TINTL_BUILD_DIR)")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)], check=True, capture_output=True)
    found = [root for root, dirs, files in os.walk(prefix) if root.endswith(os.sep + "tintl")
             and "__init__.py" in files]
    assert len(found) == 1
    env = clean_env(PYTHONPATH=os.path.dirname(found[0]))
    if os.environ.get("TINTL_PYTHON_LIBRARY_BESIDE") == "OFF":
        # Left to the system loader (a distribution's package): the prefix's
        # library directory stands in for the system's.
        libdir = [root for root, dirs, files in os.walk(prefix) if "libtintl.so.1" in files]
        assert len(libdir) == 1
        env["LD_LIBRARY_PATH"] = libdir[0]
    out = subprocess.run([sys.executable, "-c", SMOKE], capture_output=True, text=True, cwd=str(tmp_path),
                         env=env)
    assert out.returncode == 0, out.stderr
    assert out.stdout.startswith("ü ") and str(prefix) in out.stdout
    assert VERSION is None or out.stdout.split()[-1] == VERSION
    engine = out.stdout.splitlines()[1]  # the engine comes with the install where the build made it
    assert engine == "native NativeHandle" if os.environ.get("TINTL_NATIVE") else engine.startswith("ctypes"), engine
