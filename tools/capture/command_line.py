"""What vexo-capture and vexo-train share as commands: the version, one-line problems, and the
exit codes of vexo-render (0 done, 1 failed while working, 2 bad arguments or input, with
nothing written; 128 + the signal when interrupted)."""

import argparse
import os
import re
import signal
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP_LEVEL_CMAKE = os.path.join(HERE, "..", "..", "CMakeLists.txt")


class BadInput(Exception):
    """Bad arguments or input files: one line, exit code 2, nothing written."""


class WorkFailed(Exception):
    """Something failed while working (training, writing): one line, exit code 1."""


def product_version():
    """The build's wrapper passes the version it was configured with; run from the source tree,
    it is read where the build reads it, the top-level project() call."""
    version = os.environ.get("VEXO_VERSION")
    if version:
        return version
    with open(TOP_LEVEL_CMAKE) as f:
        found = re.search(r"project\s*\(\s*Vexo\s+VERSION\s+([0-9.]+)", f.read())
    return found.group(1) if found else "unknown"


class Parser(argparse.ArgumentParser):
    """argparse with the product's conventions: a mistake is one line and exit code 2."""

    def __init__(self, prog, usage, description, epilog):
        super().__init__(prog=prog, usage=usage, description=description, epilog=epilog,
                         formatter_class=argparse.RawDescriptionHelpFormatter, allow_abbrev=False)
        self.add_argument("--version", action="version", version=f"{prog} {product_version()}",
                          help="print the version")

    def error(self, message):
        raise BadInput(message)


def say(prog, text):
    print(f"{prog}: {text}", file=sys.stderr, flush=True)


def run(prog, main):
    """Runs main(argv) and turns what it raises into a one-line problem and an exit code."""
    stop_on_terminate()
    try:
        main(sys.argv[1:])
        return 0
    except BadInput as e:
        say(prog, str(e).replace("\n", " "))
        return 2
    except WorkFailed as e:
        say(prog, str(e).replace("\n", " "))
        return 1
    except OSError as e:
        say(prog, f"{e.filename or 'writing'}: {e.strerror}" if e.strerror else str(e))
        return 1
    except KeyboardInterrupt:
        say(prog, "interrupted: nothing written")
        return 128 + signal.SIGINT
    except Terminated:
        say(prog, "terminated: nothing written")
        return 128 + signal.SIGTERM


class Terminated(BaseException):
    """SIGTERM, raised where the program is so that temporary files are removed as on Ctrl-C."""


def stop_on_terminate():
    def handler(signum, frame):
        raise Terminated()
    signal.signal(signal.SIGTERM, handler)
