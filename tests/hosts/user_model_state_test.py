"""A project whose state carries the user's model, opened in a host without the document's file:
the VST3 and the LV2, given that state as a preset, play the model exactly as vexo-render plays
the same state, and differently from the built-in machine.

    user_model_state_test.py VEXO_RENDER VEXO_HOST VEXO_FACTORY_PRESETS VST3_BUNDLE LV2_BUNDLE LV2_URI RESOURCES
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vexo_state  # noqa: E402

TOLERANCE = 1e-6


def main():
    render, host, presets, bundle, lv2_bundle, lv2_uri, resources = sys.argv[1:8]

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
        state = vexo_state.state_with_model(json.dumps(document).encode(), "Mine", 44100)
        with open(path("project.rcp"), "wb") as f:
            f.write(state)
        run(presets, "--vstpreset", path("project.rcp"), path("project.vstpreset"))

        # The LV2: a copy of the bundle with the state as one more preset, under the key the
        # plug-in stores its state with in a host's session.
        lv2_copy = path("Vexo.lv2")
        shutil.copytree(lv2_bundle, lv2_copy)
        preset_uri = lv2_uri + "/presets/project-with-model"
        with open(os.path.join(lv2_copy, "preset-project-with-model.ttl"), "w") as f:
            f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                    f"<{preset_uri}>\n    a pset:Preset ;\n    lv2:appliesTo <{lv2_uri}> ;\n"
                    "    rdfs:label \"Project with model\" ;\n"
                    f"    state:state [\n        <{lv2_uri}:StateString> \"{vexo_state.state_string(state)}\"\n    ] .\n")
        with open(os.path.join(lv2_copy, "manifest.ttl"), "a") as f:
            f.write(f"\n<{preset_uri}>\n    a pset:Preset ;\n    lv2:appliesTo <{lv2_uri}> ;\n"
                    "    rdfs:seeAlso <preset-project-with-model.ttl> .\n")

        t = np.arange(48000) / 48000.0
        song = 0.3 * np.sin(2 * np.pi * 110 * t) + 0.1 * np.sin(2 * np.pi * 1900 * t)
        wavfile.write(path("in.wav"), 48000, np.stack([song, 0.8 * song], axis=1).astype(np.float32))

        run(render, path("in.wav"), "-o", path("render.wav"), "--preset", path("project.rcp"), "-q")
        run(render, path("in.wav"), "-o", path("built-in.wav"), "-q")
        run(host, "vst3", bundle, "--render", path("in.wav"), path("vst3.wav"), "--preset", path("project.vstpreset"))
        run(host, "lv2", lv2_copy, "--render", path("in.wav"), path("lv2.wav"), "--preset", "Project with model")

        expected = wavfile.read(path("render.wav"))[1]
        built_in = wavfile.read(path("built-in.wav"))[1]
        assert float(np.abs(expected - built_in).max()) > 1e-3, "the saved model sounds like the built-in machine"

        for name in ("vst3", "lv2"):
            hosted = wavfile.read(path(f"{name}.wav"))[1]
            assert hosted.shape == expected.shape, f"{name}: {hosted.shape} against {expected.shape}"
            difference = float(np.abs(hosted - expected).max())
            assert difference <= TOLERANCE, f"the {name} plays the saved model {difference:.2e} away from vexo-render"
            print(f"{name} with the saved model against vexo-render: {difference:.1e}")


if __name__ == "__main__":
    main()
