"""A project whose state carries the user's model, opened in a host without the document's file:
the VST3, given that state as a preset file, plays the model exactly as vexo-render plays the
same state, and differently from the built-in machine.

    user_model_state_test.py VEXO_RENDER VEXO_HOST VEXO_FACTORY_PRESETS VST3_BUNDLE RESOURCES
"""

import json
import os
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from scipy.io import wavfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vexo_state  # noqa: E402

TOLERANCE = 1e-6


def main():
    render, host, presets, bundle, resources = sys.argv[1:6]

    with tempfile.TemporaryDirectory(prefix="vexo-user-model-") as scratch:
        env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=os.path.join(scratch, ".config"))
        path = lambda name: os.path.join(scratch, name)

        def run(*args):
            result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=300)
            assert result.returncode == 0, f"{' '.join(args)}\n{result.stdout}{result.stderr}"
            return result

        # The 44.1 kHz machine as a user's model document, played at 48 kHz through the resampler.
        with open(os.path.join(resources, "S950_44.json")) as f:
            document = json.load(f)
        document["model_data"]["sample_rate"] = 44100
        model = ("UserModel", {"name": "Mine", "sampleRate": 44100.0,
                               "document": vexo_state.state_string(zlib.compress(json.dumps(document).encode(), 9))})
        with open(path("project.rcp"), "wb") as f:
            f.write(vexo_state.write_tree("Vexo", {"Current_Selected_Preset": "Mine", "Preset_Has_Been_Modified": False},
                                          [model]))
        run(presets, "--vstpreset", path("project.rcp"), path("project.vstpreset"))

        t = np.arange(48000) / 48000.0
        song = 0.3 * np.sin(2 * np.pi * 110 * t) + 0.1 * np.sin(2 * np.pi * 1900 * t)
        wavfile.write(path("in.wav"), 48000, np.stack([song, 0.8 * song], axis=1).astype(np.float32))

        run(render, path("in.wav"), "-o", path("render.wav"), "--preset", path("project.rcp"), "-q")
        run(render, path("in.wav"), "-o", path("built-in.wav"), "-q")
        run(host, "vst3", bundle, "--render", path("in.wav"), path("vst3.wav"), "--preset", path("project.vstpreset"))

        expected = wavfile.read(path("render.wav"))[1]
        built_in = wavfile.read(path("built-in.wav"))[1]
        hosted = wavfile.read(path("vst3.wav"))[1]
        assert hosted.shape == expected.shape, f"{hosted.shape} against {expected.shape}"
        difference = float(np.abs(hosted - expected).max())
        assert difference <= TOLERANCE, f"the VST3 plays the saved model {difference:.2e} away from vexo-render"
        assert float(np.abs(expected - built_in).max()) > 1e-3, "the saved model sounds like the built-in machine"
        print(f"VST3 with the saved model against vexo-render: {difference:.1e}")


if __name__ == "__main__":
    main()
