"""Files that appear whole or not at all."""

import contextlib
import os
import tempfile


@contextlib.contextmanager
def replacing(path):
    """Yields a temporary path beside `path`; when the block ends without an exception the file
    written there is renamed to `path`, otherwise it is removed. A reader therefore never sees
    half a file under the final name, and a failed write leaves an existing file as it was."""
    folder, base = os.path.split(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix="." + base + ".", suffix=".part", dir=folder)
    os.close(handle)
    try:
        yield temporary
        # mkstemp makes the file private; give it the permissions an ordinary new file gets.
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise
